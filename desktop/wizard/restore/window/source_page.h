#pragma once
// "Select The Source": the backup sets of the catalogue (restore_sources.h), newest first.
// Next is enabled while a set is selected and records its name and number in the job.
// The list is read again each time the wizard moves forward onto the page.

#include <wx/listctrl.h>
#include <wx/wizard.h>

#include <vector>

#include "desktop/app/wizard_job.h"
#include "desktop/wizard/restore/restore_sources.h"

namespace qr::desktop {

namespace source_page_id {
inline constexpr int heading = 1486;
inline constexpr int list = 1580;
}  // namespace source_page_id

class CWizRstWherePropPage : public wxWizardPageSimple {
 public:
  CWizRstWherePropPage(wxWizard* parent, WizardJobRecord& job);

  // Reads the sets again.
  void SetUpList();
  wxListCtrl* List() const { return list_; }
  const std::vector<restore_source_row>& Rows() const { return rows_; }

 private:
  long Selected() const;

  WizardJobRecord& job_;
  wxListCtrl* list_;
  std::vector<restore_source_row> rows_;
};

}  // namespace qr::desktop
