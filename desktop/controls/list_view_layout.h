#pragma once
// The layout of a view that is a heading, a list under it and a row of command buttons (the
// logs, schedule and device views): the list sits `window_edge` from the view's sides, as the
// lists of the form views (backup, restore) do, so the program's lists do not move when the
// user switches views.

#include <wx/sizer.h>
#include <wx/window.h>

namespace qr::desktop {

// A sizer for `view` holding `heading`, `list` (taking the height left) and `buttons`
// (command_button_row); the view takes it with SetSizer.
wxSizer* list_view_layout(wxWindow* view, wxWindow* heading, wxWindow* list, wxSizer* buttons);

}  // namespace qr::desktop
