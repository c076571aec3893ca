#pragma once
// A form view laid out by hand in dialog units (the backup and restore views), placed so its
// outer controls keep `window_edge` from the form's sides as the sizer-built views' lists do:
// a form drawn with a margin of `margin` dialog units at left and right is moved left and
// narrowed by what that margin differs from `window_edge` (a dialog unit follows the font, so
// the two margins differ by a pixel or two, one way or the other).

#include <wx/gdicmn.h>

class wxWindow;

namespace qr::desktop {

class form_units {
 public:
  form_units(wxWindow* form, int margin);
  // Where a control drawn at (x, y) dialog units goes, in pixels.
  wxPoint at(int x, int y) const;
  // A control's size, in pixels; a size never moves.
  wxSize size(int width, int height) const;
  // The client size of a form drawn `width` x `height` dialog units.
  wxSize client(int width, int height) const;

 private:
  wxWindow* form_;
  int shift_;  // pixels every control moves left
};

}  // namespace qr::desktop
