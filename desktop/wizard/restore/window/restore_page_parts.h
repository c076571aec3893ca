#pragma once
// The wizard's Next button, which a restore page enables only when it has something to move
// on with.

#include <wx/wizard.h>

namespace qr::desktop {

// Enables or disables the wizard's Next (or Finish) button while `page` is shown.
void enable_forward(wxWizardPage* page, bool on);

}  // namespace qr::desktop
