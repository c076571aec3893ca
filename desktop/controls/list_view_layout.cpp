/*
 * Stacks the three parts in a vertical sizer in which only the list has a proportion, so it alone
 * takes up spare height; the distances are scaled to the view's display.
 */
#include "desktop/controls/list_view_layout.h"

#include "desktop/controls/window_spacing.h"

namespace qr::desktop {

wxSizer* list_view_layout(wxWindow* view, wxWindow* heading, wxWindow* list, wxSizer* buttons) {
  const int edge = view->FromDIP(window_edge);
  auto* page = new wxBoxSizer(wxVERTICAL);
  page->Add(heading, 0, wxLEFT | wxRIGHT | wxTOP, edge);
  page->AddSpacer(view->FromDIP(button_gap));
  page->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT, edge);
  page->Add(buttons, 0, wxEXPAND | wxALL, edge);
  return page;
}

}  // namespace qr::desktop
