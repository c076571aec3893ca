/*
 * The constructor builds the whole window: square() paints one bitmap per colour, an image list
 * takes them in order, and item n of the tree shows image n. The tray icon uses the same painter
 * and stays until the destructor.
 */
#include "desktop/smoke/smoke_frame.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/icon.h>
#include <wx/imaglist.h>
#include <wx/sizer.h>

namespace qr::desktop {
namespace {

constexpr int image_size = 16;

// A small square of one colour: the images' looks are not what the smoke program proves.
wxBitmap square(const wxColour& colour) {
  wxBitmap bitmap(image_size, image_size);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetBrush(wxBrush(colour));
  // With 16 pixels a side this is a 12 by 12 square at (2, 2), which leaves a white margin of 2.
  dc.DrawRectangle(2, 2, image_size - 4, image_size - 4);
  // The bitmap has to leave the DC before others can use it.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

}  // namespace

smoke_frame::smoke_frame()
    : wxFrame(nullptr, wxID_ANY, smoke_title, wxPoint(40, 60), wxSize(360, 300)) {
  tree_ = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                         wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT);
  auto* states = new wxImageList(image_size, image_size, false, 5);
  for (const wxColour& c : {*wxWHITE, *wxGREEN, *wxBLUE, *wxCYAN, *wxLIGHT_GREY})
    states->Add(square(c));
  // The tree now owns the list and deletes it, so nothing here does.
  tree_->AssignStateImageList(states);
  const wxTreeItemId root = tree_->AddRoot("root");
  const char* names[] = {"Unchecked", "Checked", "Partly checked", "Partly, without its own",
                         "Not selectable"};
  for (int state = 0; state < 5; ++state) {
    items_[state] = tree_->AppendItem(root, names[state]);
    tree_->SetItemState(items_[state], state);
  }
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(tree_, 1, wxEXPAND);
  SetSizer(sizer);

  tray_ = std::make_unique<wxTaskBarIcon>();
  wxIcon icon;
  icon.CopyFromBitmap(square(*wxRED));
  tray_->SetIcon(icon, smoke_title);
}

smoke_frame::~smoke_frame() { tray_->RemoveIcon(); }

bool smoke_frame::tray_icon_shown() const { return tray_->IsIconInstalled(); }

}  // namespace qr::desktop
