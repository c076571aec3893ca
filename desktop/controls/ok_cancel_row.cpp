/*
 * Makes both buttons as children of the dialog; Realize comes last because it lays out only
 * buttons already added.
 */
#include "desktop/controls/ok_cancel_row.h"

#include <wx/button.h>

namespace qr::desktop {

wxStdDialogButtonSizer* ok_cancel_row(wxWindow* dialog) {
  auto* buttons = new wxStdDialogButtonSizer;
  auto* ok = new wxButton(dialog, wxID_OK, "OK");
  ok->SetDefault();
  buttons->AddButton(ok);
  buttons->AddButton(new wxButton(dialog, wxID_CANCEL, "Cancel"));
  buttons->Realize();
  return buttons;
}

}  // namespace qr::desktop
