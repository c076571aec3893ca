#include "desktop/controls/modal_dialogs.h"

#include <wx/dialog.h>
#include <wx/toplevel.h>

namespace qr::desktop {

bool close_modal_dialogs() {
  bool closed = false;
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog && dialog->IsModal()) {
      dialog->Close(true);
      if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);  // its close was refused
      closed = true;
    }
  }
  return closed;
}

}  // namespace qr::desktop
