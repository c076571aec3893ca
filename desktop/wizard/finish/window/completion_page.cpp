/*
 * Builds the controls of the wizard's last page, turns their values into completion_choices and
 * hands them to finish_completion, then closes the wizard or keeps it open by the outcome. Moving
 * forward onto the page resets it through Arrive, and moving forward from it, with no page after
 * it, runs Finish, where a false result vetoes the change. progress_ lasts from one press of
 * Finish to the next and is cleared only by ResetPage, which lets a retry skip what is already
 * done. The frequency page is destroyed and built anew at each choice of type, so page_ must not
 * be kept across one.
 */
#include "desktop/wizard/finish/window/completion_page.h"

#include <wx/sizer.h>

#include "desktop/app/time_text.h"
#include "desktop/app/window/command_line_run.h"
#include "desktop/schedule/schedule_codes.h"
#include "desktop/schedule/window/frequency_page.h"
#include "desktop/schedule/window/schedule_message.h"
#include "desktop/wizard/road_map/window/road_map.h"

namespace qr::desktop {

// The job record is held by reference, as are the scheduler, runner and defaults inside services,
// so they must all outlive the page.
CWizCompletePropPage::CWizCompletePropPage(wxWizard* parent, WizardJobRecord& job,
                                           completion_services services)
    : wxWizardPageSimple(parent), job_(job), services_(std::move(services)) {
  const int gap = FromDIP(6);
  wxSizer* sizer = lay_out_backup_page(this, road_step::complete, completion_id::heading,
                                       "Completing The Backup");

  auto* boxes = new wxBoxSizer(wxHORIZONTAL);
  now_box_ = new wxCheckBox(this, completion_id::backup_now, "&Backup Now");
  later_box_ = new wxCheckBox(this, completion_id::backup_later, "B&ackup Later");
  boxes->Add(now_box_, 0, wxRIGHT, 4 * gap);
  boxes->Add(later_box_);
  sizer->Add(boxes, 0, wxBOTTOM, gap);

  auto* grid = new wxFlexGridSizer(4, gap, 2 * gap);
  grid->AddGrowableCol(1);
  grid->AddGrowableCol(3);
  // Each label is also kept in labels_, so that EnableSchedule can grey it together with its
  // field.
  auto add_label = [&](const char* text) {
    auto* label = new wxStaticText(this, wxID_ANY, text);
    labels_.push_back(label);
    grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
  };
  add_label("Schedule Type");
  types_ = new wxChoice(this, completion_id::type_list);
  grid->Add(types_, 0, wxEXPAND);
  add_label("Backup Job Name");
  name_ = new wxTextCtrl(this, completion_id::job_name);
  grid->Add(name_, 0, wxEXPAND);
  add_label("Start Date");
  // The pickers show the user's own date and time formats.
  date_ = new wxDatePickerCtrl(this, completion_id::start_date, wxDefaultDateTime,
                               wxDefaultPosition, wxDefaultSize, wxDP_DROPDOWN | wxDP_SHOWCENTURY);
  grid->Add(date_, 0, wxEXPAND);
  add_label("Start Time");
  time_ = new clock_picker(this, completion_id::start_time, user_clock_setting());
  grid->Add(time_, 0, wxEXPAND);
  sizer->Add(grid, 0, wxEXPAND | wxBOTTOM, gap);

  overwrite_ = new wxCheckBox(this, completion_id::overwrite, "&Overwrite Backups");
  sizer->Add(overwrite_, 0, wxBOTTOM, gap);
  tab_ = new wxNotebook(this, completion_id::tab, wxDefaultPosition, FromDIP(wxSize(480, 130)));
  sizer->Add(tab_, 1, wxEXPAND);

  // Entries are added in the order of completion_kind's index, which lets the list's selection be
  // passed to ChooseType unchanged.
  for (int i = 0; i < completion_type_count; ++i)
    types_->Append(schedule::list_text(completion_kind(i)));

  // The handlers call the same setters as the tests do. SetValue on a check box sends no event, so
  // setting the box again from its own handler does not loop.
  now_box_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { SetBackupNow(e.IsChecked()); });
  later_box_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { SetBackupLater(e.IsChecked()); });
  types_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { ChooseType(e.GetSelection()); });
  Bind(wxEVT_WIZARD_PAGE_CHANGING, &CWizCompletePropPage::OnChanging, this);
  Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent& e) {
    if (e.GetDirection()) Arrive();
    e.Skip();
  });
  // This has to come last: it writes to every control made above and creates the first frequency
  // page.
  ResetPage();
}

// ResetPage fills the name field from the job's name, so the saved job's path has to be put in
// after it.
void CWizCompletePropPage::Arrive() {
  ResetPage();
  // A saved job picked on the first page is named by its path at the first showing only.
  if (!shown_ && job_.saved_script == 1) name_->ChangeValue(wxString::FromUTF8(job_.script_path));
  shown_ = true;
}

void CWizCompletePropPage::ResetPage() {
  now_box_->SetValue(false);
  later_box_->SetValue(false);
  ShowNow();
  types_->SetSelection(0);
  name_->ChangeValue(wxString::FromUTF8(job_.job_name));
  // Must come before EnableSchedule, which uses page_; at the first reset, from the constructor,
  // page_ is still null until this call.
  ShowFrequency(0);
  EnableSchedule(false);
  // From here on Finish may schedule and start again, so a reset belongs to a new or rewritten job
  // and not to a retry.
  progress_ = {};
}

void CWizCompletePropPage::ShowNow() {
  // The clock is the one Finish checks the start against, so a start left as shown is the current
  // minute and passes.
  const wxDateTime now(std::time_t(services_.now()));
  date_->SetValue(now);
  time_->SetValue(now);
}

void CWizCompletePropPage::ShowFrequency(int index) {
  type_ = index;
  // Destroys the old frequency page and what was typed in it; page_ points to a dead window until
  // it is set again below.
  tab_->DeleteAllPages();
  const schedule::schedule_kind kind = completion_kind(index);
  page_ = new schedule::frequency_page(tab_, kind);
  tab_->AddPage(page_, schedule::page_title(kind), true);
  // A new window starts enabled, so it has to take over the state of the Backup Later box.
  page_->Enable(later_box_->GetValue());
}

void CWizCompletePropPage::EnableSchedule(bool on) {
  // Disabling the frequency page disables the fields inside it too. Neither check box is in the
  // list, so both can still be ticked.
  for (wxWindow* control :
       std::initializer_list<wxWindow*>{types_, name_, date_, time_, overwrite_, page_})
    control->Enable(on);
  for (wxStaticText* label : labels_) label->Enable(on);
}

void CWizCompletePropPage::SetBackupNow(bool on) { now_box_->SetValue(on); }

void CWizCompletePropPage::SetBackupLater(bool on) {
  later_box_->SetValue(on);
  EnableSchedule(on);
}

void CWizCompletePropPage::ChooseType(int index) {
  // Also catches the -1 that wxWidgets gives for no selection.
  if (index < 0 || index >= completion_type_count) return;
  types_->SetSelection(index);
  ShowFrequency(index);
}

completion_choices CWizCompletePropPage::Choices() const {
  completion_choices c;
  c.backup_now = now_box_->GetValue();
  c.backup_later = later_box_->GetValue();
  c.job_name = name_->GetValue().utf8_string();
  const wxDateTime day = date_->GetValue();
  const wxDateTime time = time_->GetValue();
  // wxDateTime counts months from 0 while picked_time counts from 1, so June, 5 in wxWidgets,
  // becomes 6. The day comes from one picker and the hour and minute from the other.
  c.start = {day.GetYear(), int(day.GetMonth()) + 1, day.GetDay(), time.GetHour(),
             time.GetMinute()};
  c.overwrite = overwrite_->GetValue();
  c.entry = page_->entry();
  return c;
}

bool CWizCompletePropPage::Finish() {
  const completion_job job{job_.script_path, job_.destination, job_.verification != 0};
  const finish_outcome outcome =
      finish_completion(Choices(), job, services_.now(), progress_, services_.scheduler,
                        services_.runner, schedule::shared_schedule_request());
  if (!outcome.finished) {
    // An empty message means that the runner has already told the user, and a second box would
    // repeat it.
    if (!outcome.message.empty()) schedule::tell(this, outcome.message, wxOK | wxICON_WARNING);
    return false;
  }
  // Reset before the callback, so that a new job begun there starts from a clean record. progress_
  // stays as it is, so another press on this page repeats nothing.
  ResetWizardJob(job_, services_.defaults);
  if (services_.finished) services_.finished();
  return true;
}

void CWizCompletePropPage::OnChanging(wxWizardEvent& event) {
  // Forward from the last page is Finish.
  if (event.GetDirection() && GetNext() == nullptr && !Finish()) event.Veto();
}

// The destination is not passed on: RunSavedBackupScript takes only the script, the verify flag
// and the parent window.
bool saved_script_runner::run(const std::string& script_path, const std::string&, bool verify) {
  return RunSavedBackupScript(script_path, verify, parent_);
}

}  // namespace qr::desktop
