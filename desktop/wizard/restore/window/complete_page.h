#pragma once
// "Complete the Restore Process": what will be restored from where to where. Finish writes
// the restore job and starts it (restore_writers.h); when the writer refuses or the job does
// not start, the user is told and the wizard stays on the page.

#include <wx/stattext.h>
#include <wx/wizard.h>

#include <functional>

#include "desktop/app/options_record.h"
#include "desktop/app/wizard_job.h"
#include "desktop/restore/restore_writers.h"

namespace qr::desktop {

namespace complete_page_id {
inline constexpr int heading = 1591;
inline constexpr int source = 1594;
inline constexpr int destination = 1596;
inline constexpr int contents_label = 1546;
inline constexpr int contents = 1547;
}  // namespace complete_page_id

struct complete_page_services {
  const OptionsRecord& defaults;  // the job record is reset from them after Finish
  // The restore wizard's writer with its host; the program's (restore_writer_window.h) by
  // default.
  std::function<int(restore_wizard_job& job, restore_writer_host& host)> write;
  // Called once the restore was started.
  std::function<void()> finished;
};

class CWizRstCompletePropPage : public wxWizardPageSimple {
 public:
  CWizRstCompletePropPage(wxWizard* parent, WizardJobRecord& job, complete_page_services services);

  // Shows the job's choices, as moving forward onto the page does.
  void Arrive();
  // Finish: true when the restore was started (the job record has then been reset).
  bool Finish();

 private:
  WizardJobRecord& job_;
  complete_page_services services_;
  wxStaticText* source_;
  wxStaticText* destination_;
  wxStaticText* contents_label_;
  wxStaticText* contents_;
};

}  // namespace qr::desktop
