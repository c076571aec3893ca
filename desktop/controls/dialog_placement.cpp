#include "desktop/controls/dialog_placement.h"

#include <wx/display.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace qr::desktop {
namespace {

// Along one axis: the start of `length` moved the least that puts it inside the room; what is
// longer than the room starts where the room starts.
int within(int start, int length, int room_start, int room_length) {
  return std::max(room_start, std::min(start, room_start + room_length - length));
}

wxRect moved_inside(const wxRect& place, const wxRect& room) {
  return wxRect(within(place.x, place.width, room.x, room.width),
                within(place.y, place.height, room.y, room.height), place.width, place.height);
}

void place_within_frame(wxTopLevelWindow& dialog) {
  dialog.CentreOnParent();
  wxRect place = dialog.GetRect();
  // The outermost window the parent belongs to: the frame, over which sheets open.
  wxWindow* frame = dialog.GetParent();
  while (frame != nullptr && frame->GetParent() != nullptr) frame = frame->GetParent();
  if (frame != nullptr && frame != &dialog) place = moved_inside(place, frame->GetScreenRect());
  const int display = wxDisplay::GetFromWindow(frame != nullptr ? frame : &dialog);
  if (display != wxNOT_FOUND)
    place = moved_inside(place, wxDisplay(unsigned(display)).GetClientArea());
  dialog.Move(place.GetPosition());
}

}  // namespace

void centre_within_frame(wxTopLevelWindow& dialog) {
  place_within_frame(dialog);
  // Again once it is shown: the toolkit gives it its own measure of the controls then, a few
  // pixels more than the sizer asked (E-mail Settings grew 40 wide and 4 high).
  dialog.Bind(wxEVT_SHOW, [&dialog](wxShowEvent& event) {
    event.Skip();
    if (event.IsShown()) dialog.CallAfter([&dialog] { place_within_frame(dialog); });
  });
}

}  // namespace qr::desktop
