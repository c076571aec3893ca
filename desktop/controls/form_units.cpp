/*
 * Converts dialog units to pixels and moves a form's controls sideways, so that its drawn margin
 * becomes `window_edge`.
 */
#include "desktop/controls/form_units.h"

#include <wx/window.h>

#include "desktop/controls/window_spacing.h"

namespace qr::desktop {

form_units::form_units(wxWindow* form, int margin)
    : form_(form),
      shift_(form->ConvertDialogToPixels(wxPoint(margin, 0)).x - form->FromDIP(window_edge)) {}

wxPoint form_units::at(int x, int y) const {
  return form_->ConvertDialogToPixels(wxPoint(x, y)) - wxPoint(shift_, 0);
}

wxSize form_units::size(int width, int height) const {
  return form_->ConvertDialogToPixels(wxSize(width, height));
}

wxSize form_units::client(int width, int height) const {
  // Both sides lose the shift: a margin of 10 pixels against an edge of 8 gives a shift of 2, and
  // a width of 400 becomes 396.
  return size(width, height) - wxSize(2 * shift_, 0);
}

}  // namespace qr::desktop
