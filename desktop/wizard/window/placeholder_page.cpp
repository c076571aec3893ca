/*
 * Gives a wizard page a heading with its title and nothing else, leaving all moves between pages
 * to the behaviour of wizard_page_window.
 */
#include "desktop/wizard/window/placeholder_page.h"

#include <wx/sizer.h>

#include "desktop/wizard/window/wizard_page_parts.h"

namespace qr::desktop {

placeholder_page::placeholder_page(CBackupRestoreWizPropSheet* sheet, wizard_page id,
                                   const char* title)
    : wizard_page_window(sheet, id) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(make_heading(this, wxID_ANY, title), 0, wxBOTTOM, 16);
  SetSizer(column);
}

}  // namespace qr::desktop
