/*
 * Finds a row by moving the screen point into the control's coordinates and testing the row
 * rectangles from the top, so the cost grows with the number of rows. Selecting builds on that
 * search.
 */
#include "desktop/controls/list_row_at.h"

#include <wx/listctrl.h>

namespace qr::desktop {

long list_row_at(const wxListCtrl& list, const wxPoint& screen_point) {
  const wxPoint point = list.ScreenToClient(screen_point);
  for (long row = 0; row < list.GetItemCount(); ++row) {
    wxRect rect;
    if (list.GetItemRect(row, rect, wxLIST_RECT_BOUNDS) && rect.Contains(point)) return row;
  }
  return -1;
}

long select_list_row_at(wxListCtrl& list, const wxPoint& screen_point) {
  const long row = list_row_at(list, screen_point);
  if (row < 0) return row;
  // Searching from -1 includes row 0. The target row is skipped rather than cleared and set again.
  for (long other = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); other >= 0;
       other = list.GetNextItem(other, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    if (other != row) list.SetItemState(other, 0, wxLIST_STATE_SELECTED);
  list.SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                    wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  return row;
}

}  // namespace qr::desktop
