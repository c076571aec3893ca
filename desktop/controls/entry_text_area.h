#pragma once
// The width a one-line field draws its text in: the field less its theme's padding and frame.

#include <wx/textctrl.h>

namespace qr::desktop {

// In pixels, as the toolkit has laid the field out; 0 before it has, or where the toolkit
// cannot be asked.
int entry_text_width(const wxTextCtrl& field);

}  // namespace qr::desktop
