#pragma once
// PLACEHOLDER: a plain stand-in for the wizard pages that join the sheet later (the overview,
// the completion page and the four restore pages). It shows the page's name and lets the
// roads of wizard_pages.h pass through it; the completion stand-in ends the wizard with
// Finish. make_wizard_page (wizard_page_factory.cpp) is the one place that creates it, so
// the real pages replace it there.

#include "desktop/wizard/window/wizard_sheet.h"

namespace qr::desktop {

class placeholder_page : public wizard_page_window {
 public:
  placeholder_page(CBackupRestoreWizPropSheet* sheet, wizard_page id, const char* title);
};

}  // namespace qr::desktop
