/*
 * Shows the destination rules' fields in controls and passes the user's input back to them. The
 * usual path is the same for each handler: read the control into fields_, call a rule with a fresh
 * context(), then show what the rule changed. fields_ is the state the handlers share, and the
 * controls are a view of it. Leaving a field can raise a question early, but next() has the last
 * word and decides whether the wizard may go on.
 */
#include "desktop/wizard/window/destination_page.h"

#include <wx/sizer.h>

#include <filesystem>
#include <system_error>

#include "desktop/app/own_sets_folder.h"
#include "desktop/app/private_file.h"
#include "desktop/app/shared_folders.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/message.h"
#include "desktop/backup/backup_job_files.h"
#include "desktop/backup/dr_selection.h"
#include "desktop/backup/job_save_checks.h"
#include "desktop/backup/saved_job.h"
#include "desktop/controls/path_field.h"
#include "desktop/devices/window/media_view_dialog.h"
#include "desktop/wizard/window/what_page.h"
#include "desktop/wizard/window/wizard_page_parts.h"
#include "desktop/wizard/wizard_messages.h"

namespace qr::desktop {
namespace {

wxString wx_text(const std::string& text) { return wxString::FromUTF8(text); }

// A path with no host equivalent counts as absent, and so does one that cannot be examined: the
// error_code overload reports false instead of throwing.
bool set_file_exists(const std::string& windows_path) {
  const std::string host = host_path_of(windows_path);
  std::error_code ignored;
  return !host.empty() && std::filesystem::exists(host, ignored);
}

}  // namespace

media_view_fn program_media_view() {
  return [](wxWindow* parent, int kind, const std::string& destination) {
    const devices::media_choice choice = devices::ShowMediaView(parent, kind, destination);
    return choice.ok ? choice.name : std::string();
  };
}

// The one instance is created on the first call and handed out by reference, so assigning to it
// changes the dialog for later calls anywhere in the program.
media_view_fn& wizard_media_view() {
  static media_view_fn open = program_media_view();
  return open;
}

// Only builds and binds the controls. Their contents, and which of them are shown or enabled, come
// from show_fields(), first reached through init_page().
CBkpTypeDestPropPage::CBkpTypeDestPropPage(CBackupRestoreWizPropSheet* sheet)
    : wizard_page_window(sheet, wizard_page::destination) {
  wxSizer* column =
      lay_out_backup_page(this, road_step::destination, heading_id, "Destination && Name");
  column->Add(new wxStaticText(this, wxID_ANY, "Backup Name"));
  name_ = new wxTextCtrl(this, name_id, "", wxDefaultPosition, wxSize(300, -1));
  column->Add(name_, 0, wxBOTTOM, 10);
  column->Add(new wxStaticText(this, wxID_ANY, "Backup Device"));
  device_ = new wxChoice(this, device_id, wxDefaultPosition, wxSize(300, -1));
  column->Add(device_, 0, wxBOTTOM, 10);
  column->Add(new wxStaticText(this, wxID_ANY, "Backup Destination"));
  auto* where = new wxBoxSizer(wxHORIZONTAL);
  destination_ =
      new path_field(this, destination_id, wxDefaultPosition, wxSize(300, -1));
  select_ = new wxButton(this, select_id, "&Select...");
  where->Add(destination_, 1, wxRIGHT, 6);
  where->Add(select_);
  column->Add(where, 0, wxEXPAND | wxBOTTOM, 12);
  tape_group_ = new wxStaticBox(this, tape_group_id, "Tape Write Mode");
  auto* tape = new wxStaticBoxSizer(tape_group_, wxVERTICAL);
  append_ = new wxRadioButton(tape_group_, append_id, "A&ppend", wxDefaultPosition, wxDefaultSize,
                              wxRB_GROUP);
  overwrite_ = new wxRadioButton(tape_group_, overwrite_id, "O&verwrite");
  tape->Add(append_);
  tape->Add(overwrite_);
  column->Add(tape, 0, wxEXPAND | wxBOTTOM, 6);
  auto_format_ =
      new wxCheckBox(this, auto_format_id, "&Automatically format blank/unrecognized media");
  column->Add(auto_format_, 0, wxBOTTOM, 6);
  warning_ = new wxStaticText(this, warning_id, dr_tape_warning_text);
  warning_->SetForegroundColour(*wxRED);
  // Wrap() breaks the text that is set at that moment, so it has to follow the label.
  warning_->Wrap(380);
  column->Add(warning_);

  // This limits typing; destination_next() can still refuse a name as too long.
  name_->SetMaxLength(job_name_limit);
  device_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnDeviceChange(); });
  name_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnNameChange(); });
  name_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    e.Skip();
    // The handler may show a message or move the focus, which must not happen inside a focus
    // event, so it runs once the event is done. Skip() lets the control handle its own loss of
    // focus.
    CallAfter([this] { OnNameKillFocus(); });
  });
  destination_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    e.Skip();
    CallAfter([this] { OnDestinationKillFocus(); });
  });
  select_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelect(); });
}

// Built anew for each call because the operation can change when the user goes Back. The pointers
// lead into desktop_state and are not owned.
destination_context CBkpTypeDestPropPage::context() const {
  desktop_state& state = desktop_state::get();
  destination_context c;
  c.devices = &state.engine.devices;
  c.device_settings = &state.default_devices;
  c.job_options = &state.job_options;
  c.defaults = &state.default_options;
  // On an installed system members may not write the program folder: a disk set goes by
  // default to the member's own folder for sets.
  c.program_folder = default_sets_folder(CBkpWhatPropPage::Places().program_folder);
  c.operation = job().record.operation;
  return c;
}

void CBkpTypeDestPropPage::show_fields() {
  device_->Clear();
  // Rows are appended in the order of fields_.rows, so a position in the control is also an index
  // into the rows. OnDeviceChange() depends on this.
  for (const device_row& r : fields_.rows) device_->Append(wx_text(r.text));
  if (fields_.selected >= 0) device_->SetSelection(fields_.selected);
  destination_->show(wx_text(fields_.destination));
  destination_->Enable(fields_.destination_enabled);
  select_->Enable(fields_.select_enabled && static_cast<bool>(wizard_media_view()));
  for (wxWindow* w :
       std::initializer_list<wxWindow*>{tape_group_, append_, overwrite_, auto_format_})
    w->Show(fields_.tape_controls);
  append_->SetValue(fields_.append);
  overwrite_->SetValue(!fields_.append);
  auto_format_->SetValue(fields_.auto_format);
  warning_->Show(fields_.tape_warning);
  Layout();
}

void CBkpTypeDestPropPage::init_page() { ResetNameAndDevices(); }

void CBkpTypeDestPropPage::refresh() {
  const wxString typed = name_->GetValue();
  ResetNameAndDevices();
  // An empty or default name needs no restoring. With "Friday" typed, the reset puts the default
  // name in, then "Friday" is put back and the destination is made from it.
  if (typed.empty() || typed == name_->GetValue()) return;
  // ChangeValue() sends no text event, so OnNameChange() is called by hand.
  name_->ChangeValue(typed);
  OnNameChange();
}

void CBkpTypeDestPropPage::ResetNameAndDevices() {
  fields_.name = wizard_message_text(wizard_message::default_job_name);
  // SetValue() would send a text event and run OnNameChange() before the devices are filled.
  name_->ChangeValue(wx_text(fields_.name));
  fill_destination_devices(fields_, context());
  show_fields();
}

void CBkpTypeDestPropPage::OnDeviceChange() {
  fields_.selected = device_->GetSelection();
  destination_device_changed(fields_, context());
  show_fields();
}

void CBkpTypeDestPropPage::OnNameChange() {
  fields_.name = name_->GetValue().utf8_string();
  destination_name_changed(fields_);
  // Just the destination is shown again, so typing does not rebuild the device list.
  destination_->show(wx_text(fields_.destination));
}

void CBkpTypeDestPropPage::OnNameKillFocus() {
  // The call was deferred, and the wizard may have moved to another page by now; a message about
  // this one would then be out of place.
  if (sheet().GetCurrentPage() != this) return;
  fields_.name = name_->GetValue().utf8_string();
  if (destination_name_left(fields_, context(), job()) != 0) {
    show_wizard_message(this, wizard_message::name_empty, wxOK | wxICON_WARNING);
    name_->SetFocus();
    return;
  }
  destination_->show(wx_text(fields_.destination));
}

void CBkpTypeDestPropPage::OnDestinationKillFocus() {
  if (sheet().GetCurrentPage() != this) return;
  const destination_context c = context();
  const destination_left_result left = destination_left(fields_, c);
  destination_->show(wx_text(fields_.destination));
  // An empty set_path means there is no set to ask about.
  if (left.set_path.empty()) return;
  // Yes only records the consent: the set is replaced when the job runs.
  const bool existed = set_file_exists(left.set_path);
  // The question appears only for a set that exists; otherwise agreement is taken as given.
  const bool agreed = !existed || show_message(this, text_id::destination_exists,
                                               wxYES_NO | wxICON_QUESTION) == wxID_YES;
  // `agreed` is also true when nothing was asked, so `existed` goes along to tell the two cases
  // apart.
  remember_destination(fields_, c, left, agreed, existed);
}

void CBkpTypeDestPropPage::OnSelect() {
  if (!wizard_media_view()) return;
  const std::string location =
      wizard_media_view()(this, fields_.selected_kind, fields_.destination);
  // Cancel leaves the fields as they were.
  if (location.empty()) return;
  apply_media_choice(fields_, context(), location);
  show_fields();
}

bool CBkpTypeDestPropPage::next() {
  // Read again, because Next can arrive before the deferred focus handler has run.
  fields_.name = name_->GetValue().utf8_string();
  const destination_verdict verdict = destination_next(
      fields_, context(), backup_scripts_folder(desktop_state::get().program_folder), job());
  if (verdict.refusal != 0) {
    // This refusal has its own text and is not one of the numbered wizard messages.
    if (verdict.refusal == job_name_too_long)
      show_text(this, job_name_too_long_text, wxOK | wxICON_WARNING);
    else
      show_wizard_message(this, verdict.refusal, wxOK | wxICON_WARNING);
    if (verdict.focus_name) name_->SetFocus();
    if (verdict.focus_destination) destination_->SetFocus();
    return false;
  }
  // Asked once the rules have accepted the input. Anything but Yes keeps the page open with the
  // focus on the name.
  if (verdict.ask_overwrite &&
      show_message(this, text_id::job_exists, wxYES_NO | wxICON_QUESTION) != wxID_YES) {
    show_wizard_message(this, wizard_message::another_name, wxOK | wxICON_INFORMATION);
    name_->SetFocus();
    return false;
  }
  return true;
}

}  // namespace qr::desktop
