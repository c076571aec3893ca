#pragma once
// The editor's About box: the program's icon, its version line and OK. The dialog's "About
// tapeconf..." button opens it (GTK gives a dialog no system menu to put the item in).

#include <wx/dialog.h>

namespace qr::tapeconf_ui {

inline constexpr char about_button_text[] = "&About tapeconf...";
inline constexpr char about_caption[] = "About tapeconf";
inline constexpr char about_version_line[] = "Tape drive setup editor Version 3.10 (SP1)";
inline constexpr int id_about = 16;
inline constexpr int id_about_version = 102;

class about_dialog : public wxDialog {
 public:
  explicit about_dialog(wxWindow* parent);
};

}  // namespace qr::tapeconf_ui
