#pragma once
// A read-only field that shows a path: a path longer than the field shows its end, which names
// the folder and the file (the start, a drive and the program folder, is much the same for
// every set), and the whole path is the field's tooltip.

#include <wx/textctrl.h>

namespace qr::desktop {

void show_path(wxTextCtrl& field, const wxString& path);

}  // namespace qr::desktop
