#pragma once
// The Schedule Options dialog: the schedule type with its frequency page, the start date and
// time, the backup job (Browse...) and "Overwrite Backups". Save checks what was chosen, fills
// the program's schedule request and sends it; on a failed check or a refusal of the service
// it tells the user and stays open, so nothing typed is lost. The model is schedule_form.h.

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <string>

#include "desktop/controls/clock_picker.h"
#include "desktop/schedule/schedule_form.h"
#include "desktop/schedule/schedule_service.h"

namespace qr::desktop::schedule {

class frequency_page;

namespace options_id {
inline constexpr int tab = 1081;
inline constexpr int type_list = 1097;
inline constexpr int start_date = 1166;
inline constexpr int start_time = 1073;
inline constexpr int job_name = 1079;
inline constexpr int browse = 1458;
inline constexpr int overwrite = 119;
}  // namespace options_id

struct schedule_options_setup {
  std::string job_name = " ";  // preset by the caller; " " when none is chosen
  // Edit the schedule whose settings are in shared_schedule_settings() (the caller read them
  // with SchGetSettings).
  bool editing = false;
  // The caller put the job's script path into the shared request before opening the dialog.
  bool caller_set_script_path = false;
};

class schedule_options_dialog : public wxDialog {
 public:
  // `program_folder`: the program folder (a host path), whose scripts\backup folder holds the
  // saved backup jobs.
  schedule_options_dialog(wxWindow* parent, schedule_service& service,
                          const schedule_options_setup& setup, std::string program_folder);

  // Save: true when the schedule was sent and stored (the dialog then ends with wxID_OK when
  // it runs modally).
  bool save();
  // Browse's choice, as the file dialog would give it (a host path).
  void choose_job_file(const std::string& host_path);
  // Shows the page of a type list entry, as choosing it in the list does.
  void choose_type(int entry);
  frequency_page* page() const { return page_; }

 private:
  void show_page(schedule_kind kind);
  void browse();
  void show_tape_state(bool tape);
  std::string backup_scripts_host() const;
  schedule_form form() const;

  schedule_service& service_;
  std::string program_folder_;
  schedule_form loaded_;  // what the dialog started with
  wxChoice* types_;
  wxNotebook* tab_;
  frequency_page* page_ = nullptr;
  wxDatePickerCtrl* date_;
  clock_picker* time_;
  wxTextCtrl* job_;
  wxCheckBox* overwrite_;
  std::string script_path_;  // the job file's Windows path
};

}  // namespace qr::desktop::schedule
