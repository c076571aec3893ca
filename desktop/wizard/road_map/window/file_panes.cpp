#include "desktop/wizard/road_map/window/file_panes.h"

namespace qr::desktop {
namespace {

// A folder pane: a drive or folder name a few levels deep.
constexpr int tree_width = 120;
// A short name, a size, a type such as "Text Document" and a date with its time take about
// 232 dialog units with each column's margins; the rest leaves room for a scroll bar.
constexpr int list_width = 242;
// GNOME's spacing between related controls.
constexpr int pane_gap = 6;

}  // namespace

wxSizer* make_file_panes(wxWindow* page, wxWindow* tree, wxWindow* list, int height) {
  // Both sizes given: a list's own best width is the sum of its columns, which a folder of
  // long names would carry past the program's frame.
  const int high = page->FromDIP(height);
  tree->SetMinSize(wxSize(page->ConvertDialogToPixels(wxSize(tree_width, 0)).x, high));
  list->SetMinSize(wxSize(page->ConvertDialogToPixels(wxSize(list_width, 0)).x, high));
  auto* panes = new wxBoxSizer(wxHORIZONTAL);
  panes->Add(tree, 1, wxEXPAND | wxRIGHT, page->FromDIP(pane_gap));
  panes->Add(list, 2, wxEXPAND);
  return panes;
}

}  // namespace qr::desktop
