#pragma once
// The backup wizard's last page, "Completing The Backup": Backup Now and Backup Later with the
// schedule's type, name, start and frequency. The frequency fields are the Schedule Options
// dialog's pages (desktop/schedule/window/frequency_page.h), one at a time in a notebook of
// one tab. Finish is decided by the model (backup_completion.h): on a refusal or a failure
// the page tells the user and the wizard stays on it.
//
// The sheet links the page as the last of the backup road (SetPrev to the overview page, no
// next page). Each time the wizard moves forward onto it the page starts over (Arrive).

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wizard.h>

#include <ctime>
#include <functional>
#include <vector>

#include "desktop/app/options_record.h"
#include "desktop/app/wizard_job.h"
#include "desktop/controls/clock_picker.h"
#include "desktop/wizard/finish/backup_completion.h"

namespace qr::desktop {

namespace schedule {
class frequency_page;
}

namespace completion_id {
inline constexpr int heading = 1438;
inline constexpr int backup_now = 1563;
inline constexpr int backup_later = 1565;
inline constexpr int type_list = 1568;
inline constexpr int job_name = 1569;
inline constexpr int start_date = 1572;
inline constexpr int start_time = 1574;
inline constexpr int overwrite = 118;
inline constexpr int tab = 1081;
}  // namespace completion_id

// What the page calls on.
struct completion_services {
  schedule::schedule_service& scheduler;
  backup_runner& runner;
  const OptionsRecord& defaults;  // the job record is reset from them after Finish
  // Called once the job was run or scheduled (the backup view then starts a new job).
  std::function<void()> finished;
  // The clock of the schedule's start check and key.
  std::function<std::time_t()> now = [] { return std::time(nullptr); };
};

class CWizCompletePropPage : public wxWizardPageSimple {
 public:
  CWizCompletePropPage(wxWizard* parent, WizardJobRecord& job, completion_services services);

  // Back to the state of a first showing, for a job the overview page has written again.
  void ResetPage();
  // What moving forward onto the page does: ResetPage, and at the first showing a saved job
  // picked on the first page is named by its path.
  void Arrive();
  // Finish: true when the wizard may close (the job record has then been reset).
  bool Finish();

  // What a click or a choice does, for the sheet's tests and the keyboard alike.
  void SetBackupNow(bool on);
  void SetBackupLater(bool on);
  void ChooseType(int index);
  schedule::frequency_page* FrequencyPage() const { return page_; }
  int ScheduleType() const { return type_; }

 private:
  void ShowFrequency(int index);
  void EnableSchedule(bool on);
  void ShowNow();
  completion_choices Choices() const;
  void OnChanging(wxWizardEvent& event);

  WizardJobRecord& job_;
  completion_services services_;
  completion_progress progress_;
  int type_ = 0;
  bool shown_ = false;
  wxCheckBox* now_box_;
  wxCheckBox* later_box_;
  wxChoice* types_;
  wxTextCtrl* name_;
  wxDatePickerCtrl* date_;
  clock_picker* time_;
  wxCheckBox* overwrite_;
  wxNotebook* tab_;
  schedule::frequency_page* page_ = nullptr;
  std::vector<wxStaticText*> labels_;
};

// The program's Backup Now: RunSavedBackupScript with the page as the parent of its messages.
class saved_script_runner : public backup_runner {
 public:
  explicit saved_script_runner(wxWindow* parent) : parent_(parent) {}
  bool run(const std::string& script_path, const std::string& destination, bool verify) override;

 private:
  wxWindow* parent_;
};

}  // namespace qr::desktop
