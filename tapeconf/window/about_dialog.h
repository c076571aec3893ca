#pragma once
// The editor's About box: the box every program here shows (desktop/controls/about_box.h),
// with the editor's own version line, which has always named the editor's release rather
// than the product's. The dialog's "About tapeconf..." button opens it (GTK gives a dialog no
// system menu to put the item in).

#include "desktop/controls/about_box.h"

namespace qr::tapeconf_ui {

inline constexpr char about_button_text[] = "&About tapeconf...";
inline constexpr char program_name[] = "tapeconf";
inline constexpr char program_title[] = "Tape drive setup editor";
inline constexpr char about_version_line[] = "Tape drive setup editor Version 3.10 (SP1)";
inline constexpr int id_about = 16;

class about_dialog : public desktop::about_box {
 public:
  explicit about_dialog(wxWindow* parent);
};

}  // namespace qr::tapeconf_ui
