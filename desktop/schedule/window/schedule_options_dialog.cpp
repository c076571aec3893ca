/*
 * Lets the user set up or edit one backup schedule and sends it to the service. The constructor
 * fills loaded_ from the shared settings or from the caller's setup, and the controls start from
 * it. Changing the type replaces the frequency page, and choosing a job file changes the name, the
 * script path and the overwrite box. Saving gathers the controls into a form, has it checked into
 * the shared request, and sends that request. The request and settings are shared with the rest of
 * the program, so the caller must prepare them before the dialog is built.
 */
#include "desktop/schedule/window/schedule_options_dialog.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <ctime>

#include "desktop/app/desktop_texts.h"
#include "desktop/app/chooser_folder.h"
#include "desktop/app/shared_folders.h"
#include "desktop/app/time_text.h"
#include "desktop/schedule/record_text.h"
#include "desktop/schedule/window/frequency_page.h"
#include "desktop/schedule/window/schedule_message.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"

namespace qr::desktop::schedule {
namespace {

// Returns an empty string when the host path has no Windows form.
std::string windows_path(const std::string& host) {
  std::u16string windows;
  return fs::to_windows_path(host, windows) == fs::ok ? fs::to_utf8(windows) : std::string();
}

// The reverse mapping; an empty path, or one that cannot be mapped, gives an empty string.
std::string host_path(const std::string& windows) {
  std::string host;
  if (windows.empty() || fs::to_host_path(fs::from_utf8(windows), host) != fs::ok) return {};
  return host;
}

wxStaticText* label(wxWindow* parent, const char* text) {
  return new wxStaticText(parent, wxID_ANY, text);
}

}  // namespace

schedule_options_dialog::schedule_options_dialog(wxWindow* parent, schedule_service& service,
                                                 const schedule_options_setup& setup,
                                                 std::string program_folder)
    : wxDialog(parent, wxID_ANY, "Schedule Options"),
      service_(service),
      program_folder_(std::move(program_folder)) {
  _QR_SCH_REC& request = shared_schedule_request();
  // Must come before the script path is read from the request below; the flag tells it whether the
  // caller has put one there.
  begin_request(request, setup.caller_set_script_path);
  const std::time_t now = std::time(nullptr);
  if (setup.editing) {
    loaded_ = form_of_settings(shared_schedule_settings(), now);
  } else {
    loaded_.job_name = setup.job_name;
    // A new schedule starts one hour from now, 3600 seconds: opened at 23:30, it proposes 00:30 of
    // the next day.
    loaded_.start = picked_of(now + 3600);
    loaded_.script_path = text_of(request.scriptpath);
  }
  script_path_ = loaded_.script_path;

  const int gap = FromDIP(8);
  auto* sizer = new wxBoxSizer(wxVERTICAL);

  auto* type_row = new wxBoxSizer(wxHORIZONTAL);
  type_row->Add(label(this, "Schedule Type"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
  types_ = new wxChoice(this, options_id::type_list);
  // Entries are appended in list order, so a position in the control is the entry number that
  // kind_of_list_entry() and list_entry() convert.
  for (int entry = 0; entry < kind_count; ++entry)
    types_->Append(list_text(kind_of_list_entry(entry)));
  type_row->Add(types_, 1);
  sizer->Add(type_row, 0, wxEXPAND | wxALL, gap);

  tab_ = new wxNotebook(this, options_id::tab, wxDefaultPosition, FromDIP(wxSize(460, 150)));
  sizer->Add(tab_, 1, wxEXPAND | wxLEFT | wxRIGHT, gap);

  auto* grid = new wxFlexGridSizer(3, gap / 2, gap);
  grid->AddGrowableCol(1);
  const picked_time& p = loaded_.start;
  // picked_time counts months from 1 and wxDateTime from 0, so March goes in as 2; form() adds the
  // 1 back.
  const wxDateTime start(wxDateTime::wxDateTime_t(p.day), wxDateTime::Month(p.month - 1), p.year,
                         wxDateTime::wxDateTime_t(p.hour), wxDateTime::wxDateTime_t(p.minute));
  grid->Add(label(this, "Start Date"), 0, wxALIGN_CENTER_VERTICAL);
  date_ = new wxDatePickerCtrl(this, options_id::start_date, start, wxDefaultPosition,
                               wxDefaultSize, wxDP_DROPDOWN | wxDP_SHOWCENTURY);
  grid->Add(date_, 0, wxEXPAND);
  // Fills the third column, which only the job row uses, so that the next label starts a new row.
  grid->AddSpacer(0);
  grid->Add(label(this, "Start Time"), 0, wxALIGN_CENTER_VERTICAL);
  time_ = new clock_picker(this, options_id::start_time, user_clock_setting(), start);
  grid->Add(time_, 0, wxEXPAND);
  grid->AddSpacer(0);
  grid->Add(label(this, "Backup Job Name"), 0, wxALIGN_CENTER_VERTICAL);
  job_ = new wxTextCtrl(this, options_id::job_name, wxString::FromUTF8(loaded_.job_name));
  // The name cannot be typed; it changes through choose_job_file(), which keeps it in step with
  // the script path.
  job_->Disable();
  grid->Add(job_, 1, wxEXPAND);
  auto* browse_button = new wxButton(this, options_id::browse, "Browse...");
  grid->Add(browse_button);
  sizer->Add(grid, 0, wxEXPAND | wxALL, gap);

  overwrite_ = new wxCheckBox(this, options_id::overwrite, "Overwrite Backups");
  overwrite_->SetValue(loaded_.overwrite);
  sizer->Add(overwrite_, 0, wxLEFT | wxRIGHT, gap);

  auto* buttons = new wxStdDialogButtonSizer;
  auto* save_button = new wxButton(this, wxID_OK, "&Save");
  save_button->SetDefault();
  buttons->AddButton(save_button);
  buttons->AddButton(new wxButton(this, wxID_CANCEL, "&Cancel"));
  buttons->Realize();
  sizer->Add(buttons, 0, wxEXPAND | wxALL, gap);
  SetSizerAndFit(sizer);

  // A job that writes to tape is never overwritten by the schedule: the box is hidden.
  std::string job_file = host_path(script_path_);
  // Without a usable script path the job file is looked for by name in the backup scripts folder:
  // a job Daily gives Daily.qkp there. A single space means that no job is chosen; the path then
  // stays empty and the box is shown.
  if (job_file.empty() && loaded_.job_name != " ")
    job_file = backup_scripts_host() + "/" + loaded_.job_name + ".qkp";
  show_tape_state(!job_file.empty() && job_writes_to_tape(job_file));

  show_page(loaded_.entry.kind);
  // Needs the page that show_page() has just made. A new schedule keeps the page's own starting
  // values.
  if (setup.editing) page_->show_entry(loaded_.entry);

  types_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { choose_type(e.GetSelection()); });
  browse_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { browse(); });
  // The event is not skipped, so wxDialog does not close by itself and save() can leave the dialog
  // open.
  save_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { save(); });
  CentreOnParent();
}

std::string schedule_options_dialog::backup_scripts_host() const {
  return shared_folder_path(program_folder_, shared_folder::backup_scripts);
}

void schedule_options_dialog::show_page(schedule_kind kind) {
  // Destroys the old page together with what was typed in it, so page_ must be set anew before
  // anything uses it.
  tab_->DeleteAllPages();
  page_ = new frequency_page(tab_, kind);
  tab_->AddPage(page_, page_title(kind), true);
  // Brings the list into line when the page was not chosen there. SetSelection sends no choice
  // event, so this does not call back into choose_type().
  types_->SetSelection(list_entry(kind));
}

void schedule_options_dialog::choose_type(int entry) { show_page(kind_of_list_entry(entry)); }

void schedule_options_dialog::browse() {
  wxFileDialog ask(this, "Open",
                   wxString::FromUTF8(job_chooser_folder(program_folder_, shared_folder::backup_scripts)),
                   "",
                   wxString::FromUTF8(app_title + string_text(text_id::job_filter)),
                   wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  ask.SetFilterIndex(0);
  if (ask.ShowModal() != wxID_OK || ask.GetPath().empty()) return;
  choose_job_file(ask.GetPath().utf8_string());
}

void schedule_options_dialog::choose_job_file(const std::string& host) {
  std::string problem;
  // The job file is examined before anything is changed, so a file with a problem leaves the
  // earlier job, path and box as they were.
  const bool tape = job_writes_to_tape(host, &problem);
  if (!problem.empty()) {
    tell(this, problem, wxOK | wxICON_WARNING);
    return;
  }
  const std::string name = job_name_of_path(host);
  job_->SetValue(wxString::FromUTF8(name));
  script_path_ = windows_path(host);
  _QR_SCH_SETTINGS& settings = shared_schedule_settings();
  // Written at once rather than on saving; save() hands these same settings to fill_request().
  put(settings.strScriptPath, script_path_);
  // The file chosen is the one looked at, whatever folder it lies in.
  show_tape_state(tape);
}

void schedule_options_dialog::show_tape_state(bool tape) {
  overwrite_->Show(!tape);
  // Showing or hiding a control does not move its neighbours; the sizer has to be run again.
  Layout();
}

// The editing flag comes from loaded_ and the path from script_path_, as no control holds them;
// the rest is read from the controls as they stand now.
schedule_form schedule_options_dialog::form() const {
  schedule_form f;
  f.editing = loaded_.editing;
  f.job_name = job_->GetValue().utf8_string();
  f.script_path = script_path_;
  f.overwrite = overwrite_->GetValue();
  f.entry = page_->entry();
  const wxDateTime day = date_->GetValue();
  const wxDateTime time = time_->GetValue();
  // The date comes from one control and the hour and minute from the other; the date part of the
  // clock's value is ignored.
  f.start = {day.GetYear(), int(day.GetMonth()) + 1, day.GetDay(), time.GetHour(),
             time.GetMinute()};
  return f;
}

bool schedule_options_dialog::save() {
  _QR_SCH_REC& request = shared_schedule_request();
  // The folder is passed on in Windows form with a closing backslash, so a file name can follow it
  // directly.
  const std::string scripts = windows_path(backup_scripts_host()) + "\\";
  std::string message =
      fill_request(form(), shared_schedule_settings(), request, std::time(nullptr), scripts);
  // An empty message means success at both steps, and the request is sent only if the checks
  // passed. Either message ends in the same box with the dialog left open.
  if (message.empty()) message = send_request(service_, request);
  if (!message.empty()) {
    tell(this, message, wxOK | wxICON_WARNING);
    return false;
  }
  // Outside a modal run the dialog stays as it is, and the caller learns of success from the
  // result.
  if (IsModal()) EndModal(wxID_OK);
  return true;
}

}  // namespace qr::desktop::schedule
