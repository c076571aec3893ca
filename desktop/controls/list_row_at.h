#pragma once
// The row of a report list under a point of the screen. The list's own HitTest takes points of
// its row area, which on GTK lies below the header: a point of the control itself, as a
// context-menu event gives it, then names the row one header lower. The rows' rectangles are
// in the control's own coordinates, so they are asked instead.

#include <wx/gdicmn.h>

class wxListCtrl;

namespace qr::desktop {

// The row whose rectangle holds `screen_point`, or -1 when none does.
long list_row_at(const wxListCtrl& list, const wxPoint& screen_point);

// Makes the row under `screen_point` the one selected (and focused) row, as a right-click does
// in a list before its menu opens; a point on no row leaves the selection alone. Gives the row
// or -1.
long select_list_row_at(wxListCtrl& list, const wxPoint& screen_point);

}  // namespace qr::desktop
