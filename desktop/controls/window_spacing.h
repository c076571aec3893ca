#pragma once
// The one set of distances every window of the desktop programs is laid out with, in
// device-independent pixels, GNOME's: a window's content (a dialog's, an option page's, a
// view's list and its command buttons) keeps `window_edge` from the window's edges, and
// neighbours keep `button_gap`. Rows of a form each keep `row_border` on every side, so a
// block of rows sits inside a border of `window_edge - row_border` (within_window_edge).
// Windows take their distances from here, never numbers of their own, so no two windows of
// the program sit differently in their frames.

#include <wx/sizer.h>
#include <wx/window.h>

namespace qr::desktop {

inline constexpr int window_edge = 12;
inline constexpr int button_gap = 6;
inline constexpr int row_border = 4;
// A row that belongs to the one above it (a box under the box that enables it).
inline constexpr int row_indent = 20;

// `rows`, laid out with `row_border` around each row, in a sizer that puts them
// `window_edge` from `owner`'s edges; the owner takes the returned sizer.
inline wxSizer* within_window_edge(wxWindow* owner, wxSizer* rows) {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(rows, 1, wxALL | wxEXPAND, owner->FromDIP(window_edge - row_border));
  return outer;
}

}  // namespace qr::desktop
