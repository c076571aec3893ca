/*
 * Fills the shared About box with the editor's name, its version line and the legal notice,
 * decoded from UTF-8.
 */
#include "tapeconf/window/about_dialog.h"

#include "desktop/app/about_texts.h"

namespace qr::tapeconf_ui {

about_dialog::about_dialog(wxWindow* parent)
    : desktop::about_box(parent, program_name,
                         wxString::FromUTF8(desktop::about_product_block(about_version_line)),
                         wxString::FromUTF8(desktop::about_legal_notice)) {}

}  // namespace qr::tapeconf_ui
