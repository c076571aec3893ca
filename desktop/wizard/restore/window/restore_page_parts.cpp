/*
 * Reaches the Next button through the page's parent wizard, doing nothing unless that page is the
 * current one.
 */
#include "desktop/wizard/restore/window/restore_page_parts.h"

namespace qr::desktop {

void enable_forward(wxWizardPage* page, bool on) {
  auto* wizard = dynamic_cast<wxWizard*>(page->GetParent());
  if (wizard == nullptr || wizard->GetCurrentPage() != page) return;
  if (wxWindow* next = wizard->FindWindow(wxID_FORWARD)) next->Enable(on);
}

}  // namespace qr::desktop
