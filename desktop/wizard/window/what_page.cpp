/*
 * Lets the user choose what to back up: a whole drive, all drives, documents, a manual selection
 * or a saved script. The ticks and enabled states live in boxes_, and the controls are a view of
 * it: a click is copied into the model, the shared rules adjust it, and the result is drawn back.
 * Next hands the model, the script path and the machine's folders to what_next, which either fills
 * in the job or returns a message number that keeps the page open.
 */
#include "desktop/wizard/window/what_page.h"

#include <strings.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>

#include "desktop/app/desktop_texts.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/chooser_folder.h"
#include "desktop/backup/personal_folder.h"
#include "desktop/wizard/window/wizard_page_parts.h"
#include "desktop/wizard/wizard_messages.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/special_folders.h"

namespace qr::desktop {
namespace {

// Turns one of the folder lookups into UTF-8; a failed lookup gives an empty string.
std::string windows_path(fs::result (*get)(std::u16string&)) {
  std::u16string path;
  return get(path) == fs::ok ? fs::to_utf8(path) : std::string();
}

}  // namespace

what_context CBkpWhatPropPage::Places() {
  const desktop_state& state = desktop_state::get();
  what_context places;
  // Keeps the drive and colon: C:\Windows becomes C:. An empty path stays empty.
  places.system_drive = windows_path(fs::windows_folder).substr(0, 2);
  places.program_folder = windows_path(fs::program_folder);
  while (places.program_folder.size() > 3 && places.program_folder.back() == '\\')
    places.program_folder.pop_back();
  places.dr_windows_folder = state.windows_base;
  places.my_documents = personal_folder_path();
  // Points into the shared state rather than copying, so the context must not outlive it.
  places.devices = &state.engine.devices;
  return places;
}

CBkpWhatPropPage::CBkpWhatPropPage(CBackupRestoreWizPropSheet* sheet)
    : wizard_page_window(sheet, wizard_page::what) {
  wxSizer* column =
      lay_out_backup_page(this, road_step::none, heading_id, "Select Items To Backup");
  static constexpr const char* labels[] = {"&All of my ", "A&ll of my local hard drives",
                                           "All &of My Documents", "&Let me select items manually",
                                           "&Use previously saved script"};
  for (int c = 0; c < what_choice_count; ++c) {
    boxes_ui_[size_t(c)] = new wxCheckBox(this, choice_ids[size_t(c)], labels[c]);
    column->Add(boxes_ui_[size_t(c)], 0, wxBOTTOM, 8);
    // The new tick must reach boxes_ before what_clicked runs, since the rules work on the model
    // and show_boxes then overwrites the controls from it.
    boxes_ui_[size_t(c)]->Bind(wxEVT_CHECKBOX, [this, c](wxCommandEvent&) {
      boxes_.checked[size_t(c)] = boxes_ui_[size_t(c)]->GetValue();
      what_clicked(boxes_, what_choice(c), documents_on_system_drive_);
      show_boxes();
    });
  }
  auto* script = new wxBoxSizer(wxHORIZONTAL);
  path_ = new wxTextCtrl(this, path_id, "", wxDefaultPosition, wxSize(260, -1));
  select_ = new wxButton(this, select_id, "Select...");
  script->Add(path_, 1, wxRIGHT, 6);
  script->Add(select_);
  column->Add(script, 0, wxEXPAND | wxLEFT, 20);
  select_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectScript(); });
}

void CBkpWhatPropPage::init_page() {
  const what_context places = Places();
  // The first choice names the system drive: "&All of my C:\".
  boxes_ui_[all_of_system_drive]->SetLabel(
      wxString::FromUTF8("&All of my " + places.system_drive + "\\"));
  // The longer label needs a wider box: laid out at its old width GTK would squeeze it.
  Layout();
  // Compares only drive letter and colon, ignoring case: c:\Docs matches C:. The length test rules
  // out an empty or one-letter path.
  documents_on_system_drive_ =
      places.my_documents.size() >= 2 &&
      strncasecmp(places.my_documents.c_str(), places.system_drive.c_str(), 2) == 0;
  ResetChoices();
}

// Ticks from an earlier visit survive unless the operation is a DR backup, which starts them
// afresh. The script counts as unwritten either way.
void CBkpWhatPropPage::ResetChoices() {
  job().choices.script_written = 0;
  boxes_.path_enabled = false;
  if (job().record.operation == wizard_dr_backup)
    what_start(boxes_, true, documents_on_system_drive_);
  show_boxes();
}

// Setting a checkbox from code raises no click event, so this can run inside the click handler
// without looping. The sheet's buttons are touched only while this page is current, because they
// are shared by the pages.
void CBkpWhatPropPage::show_boxes() {
  for (size_t c = 0; c < boxes_ui_.size(); ++c) {
    boxes_ui_[c]->SetValue(boxes_.checked[c]);
    boxes_ui_[c]->Enable(boxes_.enabled[c]);
  }
  path_->Enable(boxes_.path_enabled);
  select_->Enable(boxes_.path_enabled);
  if (sheet().GetCurrentPage() == this)
    sheet().SetWizardButtons(wizard_buttons(id(), sheet().road()));
}

void CBkpWhatPropPage::set_active() { show_boxes(); }

// Acts as a user's click from code: a disabled box ignores it, and the event is sent by hand after
// the toggle because the handler reads the box's new value.
void CBkpWhatPropPage::Click(what_choice choice) {
  wxCheckBox* box = boxes_ui_[choice];
  if (!box->IsEnabled()) return;
  box->SetValue(!box->GetValue());
  wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
  click.SetEventObject(box);
  click.SetInt(box->GetValue());
  box->GetEventHandler()->ProcessEvent(click);
}

void CBkpWhatPropPage::SetScriptPath(const std::string& path) {
  path_->ChangeValue(wxString::FromUTF8(path));
}

void CBkpWhatPropPage::OnSelectScript() {
  const std::string filter = std::string(app_title) + string_text(text_id::job_filter);
  const std::string folder =
      job_chooser_folder(desktop_state::get().program_folder, shared_folder::backup_scripts);
  wxFileDialog ask(this, "Open", wxString::FromUTF8(folder), "", wxString::FromUTF8(filter),
                   wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  // Cancelling leaves the typed path as it was.
  if (ask.ShowModal() == wxID_OK) path_->ChangeValue(ask.GetPath());
}

bool CBkpWhatPropPage::next() {
  // The folders are looked up again here rather than kept from init_page.
  const what_result result = what_next(boxes_, path_->GetValue().utf8_string(), Places(), job());
  if (result.refusal == 0) return true;
  show_wizard_message(this, result.refusal, wxOK | wxICON_WARNING);
  return false;
}

}  // namespace qr::desktop
