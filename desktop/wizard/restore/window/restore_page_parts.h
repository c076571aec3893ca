#pragma once
// What the restore wizard's pages share: their heading, and the wizard's Next button, which a
// page enables only when it has something to move on with.

#include <wx/stattext.h>
#include <wx/wizard.h>

namespace qr::desktop {

wxStaticText* restore_heading(wxWindow* page, int id, const char* text);

// Enables or disables the wizard's Next (or Finish) button while `page` is shown.
void enable_forward(wxWizardPage* page, bool on);

}  // namespace qr::desktop
