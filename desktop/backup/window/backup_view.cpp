/*
 * Runs the backup form: it holds the job on screen and turns it into a script, job files and a
 * started job. Clicks and toggles in the tree and list come back through the selection_owner
 * calls, which update the modified mark, the buttons and the totals. The device and destination
 * handlers carry the device kind and path into the option records. Save, Schedule and Backup all
 * pass through SaveJob, which must gather the selection before WriteBackupJobScript reads it.
 * Opening a job resets the form with NewJob, replays the saved selection as toggles, then applies
 * the job's settings.
 */
#include "desktop/backup/window/backup_view.h"

#include <strings.h>
#include <wx/accel.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "catalog/qrcatalog.h"
#include "desktop/app/desktop_texts.h"
#include "desktop/app/filter_lists.h"
#include "desktop/app/job_options_ini.h"
#include "desktop/app/job_request.h"
#include "desktop/app/options_registry.h"
#include "desktop/app/print_file.h"
#include "desktop/app/private_file.h"
#include "desktop/app/saved_job_files.h"
#include "desktop/app/selection_list.h"
#include "desktop/app/time_text.h"
#include "desktop/app/window/busy_wait.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/job_start.h"
#include "desktop/app/window/main_frame.h"
#include "desktop/app/window/message.h"
#include "desktop/backup/backup_job_files.h"
#include "desktop/backup/backup_job_script.h"
#include "desktop/backup/folder_entries.h"
#include "desktop/backup/job_save_checks.h"
#include "desktop/backup/personal_folder.h"
#include "desktop/backup/saved_job.h"
#include "desktop/backup/selection_globals.h"
#include "desktop/backup/volume_probe.h"
#include "desktop/backup/window/backup_selection_pair.h"
#include "desktop/backup/window/check_shell_list.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "desktop/backup/window/dr_box.h"
#include "desktop/backup/window/totals_box.h"
#include "desktop/controls/command_buttons.h"
#include "desktop/controls/form_units.h"
#include "desktop/controls/path_field.h"
#include "desktop/controls/view_printout.h"
#include "desktop/devices/restore_view_link.h"
#include "desktop/devices/window/media_view_dialog.h"
#include "desktop/options/window/program_options_sheet.h"
#include "selection/qrselection.h"

namespace qr::desktop {
namespace {

namespace form = backup_form;

// How long one step of replaying a selection list runs before the window answers again.
constexpr auto selection_step = std::chrono::milliseconds(40);

std::string text_of(const wxString& text) { return std::string(text.utf8_str()); }
wxString wx_text(const std::string& text) { return wxString::FromUTF8(text); }

// Takes either path form, since host_path_of translates it first. An empty translation counts as
// no file, and the error_code overload makes a failed lookup answer false instead of throwing.
bool file_exists(const std::string& windows_or_host_path) {
  const std::string host = host_path_of(windows_or_host_path);
  std::error_code ignored;
  return !host.empty() && std::filesystem::exists(host, ignored);
}

// Compares the first two characters without regard to case, so "C:\sets" and "c:\Windows" share a
// head. A text shorter than two characters matches nothing.
bool same_head(const std::string& a, const std::string& b) {
  return a.size() >= 2 && b.size() >= 2 && strncasecmp(a.c_str(), b.c_str(), 2) == 0;
}

// Null when the top-level window is not a main_frame, so callers test the result and fall back to
// the desktop state or to the view itself.
main_frame* frame_of(wxWindow* window) {
  return dynamic_cast<main_frame*>(wxGetTopLevelParent(window));
}

// The keys of the catalogued sets written to `url`. The URL is passed as a value, never
// pasted into a filter.
std::vector<std::string> sets_at(const std::string& url) {
  std::vector<std::string> keys;
  if (QueryBackupTableByUI("BKPSET_PTH", url.c_str(), "") != 0) return keys;
  Backup row{};
  while (GetQueryResultsBackupUI(row) == 1)
    keys.emplace_back(row.REC_ID, strnlen(row.REC_ID, sizeof row.REC_ID));
  return keys;
}

}  // namespace

// The order matters: the anchors name controls that build_form creates, and NewJob fills them.
// initialised_ is set last because name_left returns early until then, so focus changes during
// construction do not touch the job.
backup_view::backup_view(wxWindow* parent, wxWindowID id) : CResizeFormView(parent, id) {
  build_form();
  add_anchors();
  NewJob();
  dr_->SetInitialised(true);
  initialised_ = true;
}

CShadedButton* backup_view::make_button(int id, const char* text, const wxArtID& art,
                                        const char* tip) {
  // The callback carries the button's id into on_button, so a new button also needs a case there;
  // an id without one does nothing.
  return MakeFormButton(this, id, text, art, tip, [this, id] { on_button(id); });
}

void backup_view::on_button(int id) {
  switch (id) {
    case form::backup:
      OnBackup();
      break;
    case form::save:
      OnSave();
      break;
    case form::schedule:
      OnSchedule();
      break;
    case form::settings:
      OnSettings();
      break;
    case form::refresh:
      OnRefresh();
      break;
  }
}

void backup_view::build_form() {
  // Drawn with a margin of 7 dialog units.
  const form_units units(this, 7);
  const auto at = [&units](int x, int y) { return units.at(x, y); };
  const auto size = [&units](int w, int h) { return units.size(w, h); };
  SetClientSize(units.client(440, 258));

  new wxStaticText(this, form::name_label, "Backup Job Name", at(7, 6));
  name_ = new wxTextCtrl(this, form::name, "", at(7, 16), size(190, 12));
  name_->SetMaxLength(job_name_limit);
  new wxStaticText(this, form::source_label, "Select Backup Source", at(7, 34));

  // The tree comes first because the list is constructed on it, and pairing and the DR box below
  // need both.
  tree_ = new check_shell_tree(this, form::tree);
  tree_->SetPosition(at(7, 44));
  tree_->SetSize(size(206, 114));
  list_ = new check_shell_list(this, tree_);
  list_->SetId(form::list);
  list_->SetPosition(at(217, 44));
  list_->SetSize(size(216, 114));
  // The view hears of every click and toggle in both (selection_owner).
  pair_backup_controls(*tree_, *list_, this);

  dr_ = new dr_box(this, tree_, list_, form::dr);
  dr_->SetPosition(at(217, 4));
  dr_->SetSize(wxSize(size(216, 0).x, dr_->GetBestSize().y));
  // totals_ is looked up when the callback runs, not here, so it may be created further down; the
  // DR box must not report a change before that.
  dr_->SetSelectionChanged([this] {
    totals_->Recount();
    enable_job_buttons();
  });
  totals_ = new totals_box(this, form::totals);
  totals_->SetPosition(at(217, 161));
  totals_->SetSize(size(216, 70));

  new wxStaticText(this, form::device_label, "Backup Device", at(7, 164));
  device_ = new wxChoice(this, form::device, at(7, 174), size(130, 14));
  destination_label_ =
      new wxStaticText(this, form::destination_label, "Backup Destination", at(7, 194));
  destination_ =
      new path_field(this, form::destination, at(7, 204), size(156, 13));
  select_ = new wxButton(this, form::select, "Se&lect...", at(167, 203), size(44, 15));
  // An empty optional stands for a cancelled dialog, which keeps it apart from a chosen name that
  // is empty. OnSelectDestination does nothing while this function is unset.
  media_view = [](wxWindow* parent, int kind,
                  const std::string& destination) -> std::optional<std::string> {
    const devices::media_choice choice = devices::ShowMediaView(parent, kind, destination);
    if (!choice.ok) return std::nullopt;
    return choice.name;
  };

  save_ = make_button(form::save, "&Save", wxART_FILE_SAVE, "Save backup job");
  CShadedButton* refresh =
      make_button(form::refresh, "Re&fresh", wxART_REDO, "Refresh device information");
  CShadedButton* settings =
      make_button(form::settings, "S&ettings", wxART_EXECUTABLE_FILE, "Edit settings");
  schedule_ = make_button(form::schedule, "Sc&hedule...", wxART_LIST_VIEW,
                          "Schedule the current backup job");
  backup_ = make_button(form::backup, "&Backup", wxART_HARDDISK, "Run the current backup job now");
  place_command_row(this, {save_, refresh, settings, schedule_, backup_});
  wxAcceleratorEntry keys[] = {{wxACCEL_ALT, 'S', form::save},
                               {wxACCEL_ALT, 'F', form::refresh},
                               {wxACCEL_ALT, 'E', form::settings},
                               {wxACCEL_ALT, 'H', form::schedule},
                               {wxACCEL_ALT, 'B', form::backup}};
  SetAcceleratorTable(wxAcceleratorTable(std::size(keys), keys));
  // Schedule opens the Schedule Options dialog; without one there is nothing to open.
  schedule_->Enable(static_cast<bool>(parts().schedule_job));

  device_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnDeviceChange(); });
  select_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectDestination(); });
  // Skip lets the control finish its own focus handling. The work waits for CallAfter because it
  // may open a message box or the media dialog, and doing that inside a focus event upsets the
  // toolkit's focus tracking.
  destination_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    e.Skip();
    CallAfter([this] { OnDestinationKillFocus(); });
  });
  // Deferred for the same reason: name_left may put the focus back into the name field.
  name_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    e.Skip();
    CallAfter([this] { name_left(); });
  });
  // The frame passes Run > Backup and File > Save on as menu commands.
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { OnBackup(); }, window_id(cmd::run_backup));
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { OnSave(); }, window_id(cmd::save_job));
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { OnSave(); }, window_id(cmd::save_job_as));
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { OnPrint(); }, window_id(cmd::print));
}

void backup_view::add_anchors() {
  OnInitialUpdate();
  // The numbers are fractions of the form for a control's two corners. The tree ends at 0.5 across
  // and the list begins there, so added width is shared between them; a control whose corners have
  // equal fractions, such as the Save button, moves without growing.
  layout().AddAnchors({{form::name_label, 0, 0, 0, 0},
                       {form::name, 0, 0, 0, 0},
                       {form::source_label, 0, 0, 0, 0},
                       {form::dr, 0.5, 0, 1, 0},
                       {form::totals, 0.5, 1, 1, 1},
                       {form::tree, 0, 0, 0.5, 1},
                       {form::list, 0.5, 0, 1, 1},
                       {form::device_label, 0, 1, 0, 1},
                       {form::destination_label, 0, 1, 0, 1},
                       {form::device, 0, 1, 0, 1},
                       {form::select, 0, 1, 0, 1},
                       {form::destination, 0, 1, 0, 1},
                       {form::save, 1, 1, 1, 1},
                       {form::refresh, 1, 1, 1, 1},
                       {form::settings, 1, 1, 1, 1},
                       {form::schedule, 1, 1, 1, 1},
                       {form::backup, 1, 1, 1, 1}});
}

void backup_view::view_shown() {
  if (!new_job_pending_) return;
  // Cleared before NewJob runs, so a second showing event during the reset does not start another
  // one.
  new_job_pending_ = false;
  NewJob();
}

// With a main frame around the view the frame keeps the mark; otherwise it goes straight into the
// shared state, so that it is not lost.
void backup_view::set_modified(bool modified) {
  if (main_frame* frame = frame_of(this))
    frame->SetModifiedMark(modified ? 1 : 0);
  else
    desktop_state::get().job_modified = modified ? 1 : 0;
}

void backup_view::SelectionClicked() {
  set_modified(true);
  enable_job_buttons();
}

void backup_view::selection_clicked() {
  SelectionClicked();
  // Without a selected tree item the buttons go off even if the database still holds checked
  // items, so this must follow SelectionClicked, which sets them from the database.
  if (!tree_->GetSelection().IsOk()) enable_job_buttons(false);
}

void backup_view::selection_list_toggled() { SelectionClicked(); }

void backup_view::selection_changed(const std::string& path, bool added, int table) {
  // A replayed job is counted once it is open.
  if (table != 0 || selection_state().loading_job) return;
  totals_->ItemToggled(path, added, selection_state().totals_incremental);
}

bool backup_view::dr_backup() const { return dr_->IsCompliant(); }

void backup_view::dr_box_cleared() { dr_->SetCompliant(false); }

void backup_view::dr_box_restored(bool reselect) {
  dr_->SetCompliant(true);
  if (!reselect) return;
  // The DR paths are selected again without asking: the user just chose to keep them.
  dr_->SetInitialised(false);
  dr_->OnDrCompliant();
  dr_->SetInitialised(true);
}

void backup_view::enable_job_buttons() { enable_job_buttons(selection::ItemsChecked(0) != 0); }

// The placeholder any_disk_text names no folder, so it keeps both buttons off whatever is checked.
// The field's present text is read here, so a caller that changes the destination must show it
// first.
void backup_view::enable_job_buttons(bool any_checked) {
  const bool on = any_checked && text_of(destination_->GetValue()) != any_disk_text;
  backup_->Enable(on);
  save_->Enable(on);
}

// --- Devices and destination ---

device_row backup_view::selected_row() const {
  const int row = device_->GetSelection();
  // The control answers -1 when nothing is selected. That, or an index beyond the rows, gives a
  // default row, so callers need no test of their own.
  if (row < 0 || size_t(row) >= combo_.rows.size()) return {};
  return combo_.rows[size_t(row)];
}

// Keeps the field and its two stored copies in step. The options are written from
// shown_destination_, so changing just the field would leave the old path in the job.
void backup_view::show_destination(const std::string& text) {
  shown_destination_ = text;
  SetDestinationText(text);
  destination_->show(wx_text(text));
}

void backup_view::SetDestinationText(const std::string& text) { current_destination_ = text; }

void backup_view::FillDeviceCombo() {
  const desktop_state& state = desktop_state::get();
  const OptionsRecord& job = state.job_options;
  // The rows are appended to the control in the order of combo_.rows; selected_row relies on this
  // when it uses the control's index to look up a row.
  combo_ = fill_device_combo(state.engine.devices, job);
  device_->Clear();
  for (const device_row& row : combo_.rows) device_->Append(wx_text(row.text));
  device_->SetSelection(combo_.selected >= 0 ? combo_.selected : 0);
  // With the no-device row alone there is nowhere to write: the field gets a single space, is
  // disabled, and the method leaves before the stored destination is touched.
  if (combo_.rows.size() == 1 && combo_.rows[0].kind == no_device_kind) {
    destination_->show(" ");
    destination_->Disable();
    select_->Disable();
    device_kind_ = no_device_kind;
    return;
  }
  destination_->Enable();
  select_->Enable();
  if (combo_.show_job_destination) show_destination(job.Defa_Bck_Dest_Path);
  current_destination_ = shown_destination_ = job.Defa_Bck_Dest_Path;
  device_kind_ = combo_.selected >= 0 ? combo_.rows[size_t(combo_.selected)].kind : no_device_kind;
  // Kind 0 leaves the kind of disk open, so the destination's text settles it. This must come
  // after the field has been filled.
  if (device_kind_ == 0)
    device_kind_ = destination_kind(text_of(destination_->GetValue()), combo_.disks);
}

// Settles the new device kind, fits the destination to it, then writes both to the job's options
// and the default options. It compares the new kind with two old ones, the view's device_kind_ and
// the kind stored in the job, so neither may be overwritten before the destination has been
// chosen.
void backup_view::OnDeviceChange() {
  desktop_state& state = desktop_state::get();
  OptionsRecord& job = state.job_options;
  const std::string name = text_of(name_->GetValue());
  const std::string field = text_of(destination_->GetValue());
  const device_row row = selected_row();
  int kind;
  // The first call takes the kind from the loaded options instead of the selected row; later calls
  // go by the row.
  if (first_change_) {
    first_change_ = false;
    kind = job.Defa_Bck_Dest_Type;
  } else if (name.empty()) {
    // A job without a name gets its destination cleared, while the device kind and the option
    // records keep their values. name_left therefore fills in a name before it calls this.
    shown_destination_.clear();
    destination_->show("");
    return;
  } else {
    kind = row.kind;
    // The placeholder has no drive to look up, so the kind stays 0; any other text is matched
    // against the known disks.
    if (kind == 0) kind = field == any_disk_text ? 0 : destination_kind(field, combo_.disks);
  }
  if (kind == no_device_kind) return;
  const int previous = job.Defa_Bck_Dest_Type;
  const bool was_disk = is_disk_kind(device_kind_);
  bool show_fields = true;
  if (is_disk_kind(kind)) {
    // The stored disk path returns when the job's options held another kind and the field has no
    // disk path to keep. Going from tape to disk brings it back; going from one disk row to
    // another leaves the field as it is.
    if (!(!field.empty() && was_disk) && !is_disk_kind(previous))
      show_destination(job.Defa_Bck_Dest_Path_Disk);
  } else if (kind == device_tape) {
    // A view already on tape keeps its text, so calling this again does not replace a medium the
    // user has chosen. On arrival from another kind the job's own path is used if the job was for
    // tape, else the any-media text.
    if (device_kind_ != device_tape) {
      show_destination(previous == device_tape ? job.Defa_Bck_Dest_Path : any_media_text);
      destination_path_ = shown_destination_;
    }
  } else if (kind == device_changer) {
    // A changer chooses its own media: the job has no destination folder.
    show_destination({});
    show_fields = false;
  } else if (is_cd_kind(kind)) {
    if (is_cd_kind(previous)) {
      show_destination(job.Defa_Bck_Dest_Path);
    } else {
      show_destination(any_media_text);
      destination_path_ = shown_destination_;
    }
  }
  destination_label_->Show(show_fields);
  destination_->Show(show_fields);
  select_->Enable(show_fields);

  device_kind_ = kind;
  for (OptionsRecord* record : {&job, &state.default_options}) {
    record->Defa_Bck_Dest_Path = shown_destination_;
    record->Defa_Bck_Dest_Type = kind;
    // Tape and disc kinds leave the disk path alone, because their destination is a medium's name.
    // After "D:\sets" and a change to tape, Defa_Bck_Dest_Path holds the medium while
    // Defa_Bck_Dest_Path_Disk still holds "D:\sets" for the way back.
    if (kind != device_tape && !is_cd_kind(kind))
      record->Defa_Bck_Dest_Path_Disk = shown_destination_;
  }
  dr_->SetDeviceKind(kind);
  totals_->SetDeviceKind(kind);
  enable_job_buttons();
}

void backup_view::OnDestinationKillFocus() {
  std::string text = shown_destination_;
  adjust_cd_destination(text, selected_row());
  destination_->show(wx_text(text));
  // Nothing, or the single space of a form without a device, is no destination: there is no file
  // to ask about and nothing to store.
  if (text.empty() || text == " ") return;
  shown_destination_ = text;
  std::string set_file = text;
  // The extension is added just where it is missing, so the file tested is the set itself whether
  // the destination was given with or without it.
  if (!set_file.ends_with(set_extension)) set_file += set_extension;
  desktop_state& state = desktop_state::get();
  // Yes only records the consent: the job replaces the file when it runs, so a job that is
  // cancelled or fails leaves the old set where it was.
  if (file_exists(set_file)) {
    // No keeps the file and lets the user pick another destination.
    if (show_message(this, text_id::destination_exists, wxYES_NO | wxICON_QUESTION) != wxID_YES) {
      // The dialog stores its own choice, so leaving here keeps the refused path from being
      // written over it below.
      OnSelectDestination();
      return;
    }
    // SaveJob compares this with the job's full set path and skips its own question on an exact
    // match; any other destination is asked about again.
    consented_overwrite_ = set_file;
  }
  state.job_options.Defa_Bck_Dest_Path = text;
  state.default_options.Defa_Bck_Dest_Path = text;
}

void backup_view::OnSelectDestination() {
  if (!media_view) return;
  desktop_state& state = desktop_state::get();
  const std::string name = text_of(name_->GetValue());
  const std::optional<std::string> chosen =
      media_view(this, device_kind_, text_of(destination_->GetValue()));
  const auto store = [&](const std::string& text) {
    state.job_options.Defa_Bck_Dest_Path = text;
    state.default_options.Defa_Bck_Dest_Path = text;
  };
  // A tape or disc names its medium: the choice is the destination as it stands.
  if (device_kind_ == device_tape || is_cd_kind(device_kind_)) {
    // On Cancel the previous medium stays in shown_destination_, and that is what gets stored and
    // shown again.
    if (chosen) destination_path_ = shown_destination_ = *chosen;
    store(shown_destination_);
    show_destination(shown_destination_);
    return;
  }
  if (!chosen) return;
  // A folder on a device of its own selects that device's row.
  const _QR_DEVICES& devices = state.engine.devices;
  for (int i = 0; i < devices.numdevices; ++i) {
    const std::string device = devices.name[i];
    // Just the first two characters are compared: the folder "E:\sets" picks a device whose name
    // begins with "E:". If several rows begin with that device's name, the last one is selected.
    if (chosen->size() < 2 || device.compare(0, 2, *chosen, 0, 2) != 0) continue;
    for (size_t row = 0; row < combo_.rows.size(); ++row)
      if (combo_.rows[row].text.starts_with(device)) device_->SetSelection(int(row));
  }
  const std::string text = destination_from_folder(*chosen, name);
  // Shown before OnDeviceChange runs, since that reads the field to work out the kind. It is
  // called by hand because setting the selection of a wxChoice from code raises no event.
  show_destination(text);
  destination_path_ = text;
  store(text);
  OnDeviceChange();
  SetDestinationText(text);
  enable_job_buttons();
}

void backup_view::name_left() {
  if (!initialised_ || !name_->IsShown()) return;
  if (name_->GetValue().empty()) {
    // An empty name is replaced before OnDeviceChange, which would otherwise clear the
    // destination. ChangeValue sets the text without raising a text event.
    name_->ChangeValue(wx_text(MakeDefaultJobName()));
    name_->SetFocus();
  }
  OnDeviceChange();
}

// --- New and saved jobs ---

void backup_view::NewJob() {
  wxBusyCursor wait;
  desktop_state& state = desktop_state::get();
  selection_state().my_documents_registered = false;
  // The table is emptied before the tree is reset, so the old job's checks are gone when the new
  // tree is built.
  selection::ClearState(0);
  // The options must be loaded before FillDeviceCombo further down, which takes the selected
  // device and the destination from them.
  LoadDefaultOptions(state.job_options, &state.windows_base);
  LoadDefaultFilterLists(state.job_options, state.filters);
  set_modified(false);
  destination_path_.clear();
  consented_overwrite_.clear();
  tree_->ResetTree();
  if (const wxTreeItemId first = tree_->FirstRootItem(); first.IsOk()) tree_->SelectItem(first);
  inclusions_.clear();
  exclusions_.clear();
  job_path_ = MakeDefaultJobName();
  current_job_name_.clear();
  name_->ChangeValue(wx_text(job_path_));
  FillDeviceCombo();
  if (combo_.non_disk_rows > 0) OnDeviceChange();
  // Placed after OnDeviceChange, which sets both buttons itself: a new job starts with them off.
  save_->Disable();
  backup_->Disable();
  name_->SetFocus();
  name_->SelectAll();
  state.job_devices = state.default_devices;
  dr_->SetCompliant(state.job_options.Dr_Bck != 0);
  // When the display setting has not changed, the figures still have to be counted again, because
  // the selection they stood for has been cleared.
  if (totals_->TotalsShown() != (state.default_options.Bck_Display_Calc != 0))
    totals_->ShowTotals(state.default_options.Bck_Display_Calc != 0);
  else
    totals_->Recount();
}

// True when the job is on screen. The checks come first and return without touching the form;
// NewJob is the point of no return, after which a failure can end only in an empty job.
bool backup_view::OpenJob(const std::string& path) {
  if (path.empty()) return false;
  // The job is read and its side files looked at before anything changes: a job that cannot
  // be opened leaves the one on screen as it was.
  if (const auto problem = check_saved_job_files(path)) {
    show_text(this, saved_job_problem_text(path, *problem), wxOK | wxICON_WARNING);
    return false;
  }
  saved_job job;
  if (const saved_job_status read = read_saved_job(path, job); read != saved_job_status::read) {
    show_text(this, saved_job_refusal(path, read), wxOK | wxICON_WARNING);
    return false;
  }
  // Empties table 0 as well, so the replay ticks into a clean selection instead of adding to the
  // previous job's.
  NewJob();
  bool loaded = false;
  {
    // The inner block ends the freeze before the totals are counted or a cancelled job is reset,
    // so those changes are drawn.
    wxWindowUpdateLocker freeze(this);
    loaded = LoadSelection(path);
    if (loaded) {
      current_job_name_ = path;
      // The settings follow the replay and reset the name, device and destination that NewJob put
      // there. The buttons are switched after them because they depend on the destination shown.
      LoadJobSettings(path, job);
      job_path_ = path;
      enable_job_buttons(true);
    }
  }
  // LoadSelection raises this flag and leaves it raised on each of its returns, so it is lowered
  // here for success and cancel alike. While it stays up selection_changed ignores toggles, and
  // the totals would stand still.
  selection_state().loading_job = false;
  if (!loaded) {
    // Cancelled part-way: what was ticked so far is no job; a new one stands in its place.
    if (main_frame* frame = frame_of(this))
      frame->NewJob();
    else
      NewJob();
    return false;
  }
  totals_->Recount();
  return true;
}

// Replays the job's list as toggles in the tree and list. False means the user cancelled and part
// of the selection may already be ticked; the caller has to discard it.
bool backup_view::LoadSelection(const std::string& path) {
  selection_state().loading_job = true;
  std::vector<std::string> lines;
  if (LoadSelectionList(path, lines) != 0) return true;  // no list: the job opens unchecked
  // An entry listed twice ticks nothing more the second time.
  std::unordered_set<std::string> seen;
  // insert reports false for a line already seen, so the first of each stays in its place: A, B, A
  // becomes A, B. `seen` is captured by reference because the algorithm may copy the predicate.
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return !seen.insert(line).second; }),
              lines.end());
  // A long list is replayed in steps behind a box with Cancel, so the window keeps answering.
  size_t next = 0;
  // Kept across lines: a line's first search starts from the item where the line before ended, or
  // from no item if its last token was not found.
  wxTreeItemId start;
  const auto replay_step = [&] {
    // The deadline is tested after a line has been replayed, so each step makes progress even if
    // one line takes longer than the whole step. Returning true ends the wait.
    const auto until = std::chrono::steady_clock::now() + selection_step;
    while (next < lines.size()) {
      replay_line(lines[next++], start);
      if (std::chrono::steady_clock::now() >= until) break;
    }
    return next == lines.size();
  };
  if (!busy_wait::run(this, "Opening backup job", "Ticking the job's selection...", replay_step, 1))
    return false;
  if (const wxTreeItemId first = tree_->FirstRootItem(); first.IsOk()) {
    selection_state().clicked_item = tree_->IdOf(first);
    tree_->SelectItem(first);
    tree_->EnsureVisible(first);
  }
  tree_->ApplyChangedRows();
  return true;
}

// Walks one saved line down the tree, a token at a time, each search starting from the item found
// before. A folder line then ticks the last item; a file line selects the folder and ticks the
// matching row in the list.
void backup_view::replay_line(const std::string& line, wxTreeItemId& start) {
  selection_line_parts parts;
  if (!split_selection_line(line, parts)) return;
  wxTreeItemId last;
  bool last_found = false;
  for (const std::string& token : parts.tokens) {
    wxTreeItemId item = tree_->FindItemByText(token, start);
    // Children may not be in the tree until their folder is expanded, so a miss is tried once more
    // after expanding the starting item.
    if (!item.IsOk() && start.IsOk()) {
      tree_->Expand(start);
      item = tree_->FindItemByText(token, start);
    }
    // The last resort looks the token up as a root path: "C:" is sought as "C:\", which finds a
    // drive whose label is not the bare letter.
    if (!item.IsOk()) item = tree_->FindItemByPath(token + "\\");
    start = item;
    last_found = item.IsOk();
    // A miss leaves `last` on the deepest item found. For a file line this is the normal end, as
    // the file's name is no tree item and `last` is then its folder.
    if (!last_found) continue;
    if (tree_->ItemHasChildren(item)) tree_->Expand(item);
    last = item;
  }
  if (!parts.file) {
    // last_found guards against ticking a parent in place of a folder that no longer exists. The
    // state test is needed because toggling an item that is already checked would change it again.
    if (last_found && tree_->GetCheckState(last) != 2) tree_->ToggleItem(last, true);
    return;
  }
  if (!last.IsOk()) return;
  // The list shows the folder already when the line before named a file in it.
  if (tree_->GetSelection() != last) tree_->SelectItem(last);
  const std::vector<folder_entry>& entries = list_->Entries();
  for (size_t row = 0; row < entries.size(); ++row) {
    if (strcasecmp(entries[row].name.c_str(), parts.tokens.back().c_str()) != 0) continue;
    if (list_->GetCheckState(long(row)) != 2) list_->ToggleItem(long(row));
    break;
  }
}

// Expects the form as NewJob left it, with combo_ filled. A saved device missing from the rows is
// reported, and the job opens with the device already selected.
void backup_view::LoadJobSettings(const std::string& path, const saved_job& job) {
  desktop_state& state = desktop_state::get();
  name_->ChangeValue(wx_text(job.name));
  if (!job.set_path.empty()) {
    destination_path_ = job.set_path;
    show_destination(job.destination);
  }
  if (job.has_device) {
    int found = -1;
    for (size_t i = 0; i < combo_.rows.size(); ++i)
      if (strcasecmp(combo_.rows[i].text.c_str(), job.device_row.c_str()) == 0) found = int(i);
    if (found >= 0) {
      device_->SetSelection(found);
      // Setting the selection raises no event, so the change is applied by hand. It may put
      // another destination in the field, which is why the job's own is shown again afterwards.
      OnDeviceChange();
      if (!job.set_path.empty()) show_destination(job.destination);
    } else {
      show_message(this, text_id::script_device_missing, wxOK | wxICON_WARNING);
    }
  }
  // Read after the device change, which writes the destination and kind into the same options: in
  // this order the job's saved values have the last word.
  ReadJobOptionsIni(state.job_options, path, state.job_devices);
  LoadDefaultFilterLists(state.job_options, state.filters);
  // Dr_Bck comes from the options just read, so the box can be set no earlier.
  dr_->SetCompliant(state.job_options.Dr_Bck != 0);
}

// --- Commands ---

bool backup_view::dr_question() {
  const std::string field = text_of(destination_->GetValue());
  if (!dr_->IsCompliant() || !same_head(field, desktop_state::get().windows_base)) return true;
  return show_message(this, text_id::dr_on_system_drive, wxYES_NO | wxICON_INFORMATION) == wxID_YES;
}

// Mode 1 also keeps the job as a named file in the scripts folder; mode 7 runs it with an empty
// job path, so no such file is asked about or added to the history.
void backup_view::OnBackup() {
  desktop_state& state = desktop_state::get();
  if (state.engine.IsJobInProgress() != 0) {
    show_message(this, text_id::job_running, wxOK | wxICON_WARNING);
    return;
  }
  if (!dr_question()) return;
  // A refused or failed save keeps the mark: the job on screen is still not the saved one.
  if (SaveJob(true, state.job_options.Always_Save ? 1 : 7) == 0) set_modified(false);
}

void backup_view::OnSave() {
  if (!dr_question()) return;
  if (SaveJob(false, 1) == 0) set_modified(false);
}

void backup_view::OnSchedule() {
  const std::string name = text_of(name_->GetValue());
  if (!dr_question()) return;
  // A successful save has also filled schedule_request_ with the job's name, key and path, so the
  // dialog works on the job just written. A refused save must not reach it.
  if (SaveJob(false, 1) != 0) return;
  schedule_request_.action = 0;
  if (parts().schedule_job && parts().schedule_job(this, schedule_request_, name))
    set_modified(false);
}

void backup_view::OnSettings() {
  desktop_state& state = desktop_state::get();
  options::option_session session = options::shared_option_session();
  session.job_settings = true;
  session.destination = shown_destination_;
  session.selected_device_text = selected_row().text;
  int kind = device_kind_;
  // The device is found by what the kind offers: a disk by the drive in the destination path, a
  // tape or other device by its row's text. Kind 0 is first resolved from the field, and the
  // result is kept for later calls.
  if (kind == 0) {
    kind = destination_kind(text_of(destination_->GetValue()), combo_.disks);
    device_kind_ = kind;
  } else if (kind == device_disk || kind == device_disk_other) {
    session.current_device = device_of_path(state.engine.devices, shown_destination_);
  } else {
    session.current_device = device_named(state.engine.devices, selected_row().text);
  }
  session.destination_kind = kind;
  session.selected_device = session.current_device;
  // Set before the sheet is constructed, so its pages can see from the start that the job's
  // options are being edited.
  state.editing_job_options = true;
  options::program_options_sheet sheet(this, options::sheet_context::backup_job, session,
                                       text_of(name_->GetValue()));
  if (sheet.ShowModal() == wxID_OK) set_modified(false);
}

void backup_view::OnPrint() {
  // The frame's active view prints; the backup view while another is shown prints nothing.
  if (!IsShownOnScreen()) return;
  view_printout page(this, wxGetTopLevelParent(this)->GetLabel());
  wxPrinter printer;
  wxPrintData& data = printer.GetPrintDialogData().GetPrintData();
  // The file has to be offered before Print, whose last argument opens the print dialog on this
  // same data.
  offer_print_file(data, print_default_file());
  bool printed = false;
  {
    // The toolkit's own report names neither the file nor the cause: the view's does.
    wxLogNull quiet;
    printed = printer.Print(this, &page, true);
  }
  // Print also returns false when the user cancels the dialog; the last-error test keeps that from
  // being reported as a failure.
  if (!printed && wxPrinter::GetLastError() == wxPRINTER_ERROR)
    show_text(this, print_failure_text("backup view", print_file(data)), wxOK | wxICON_WARNING);
}

void backup_view::OnRefresh() {
  // Yes saves the job and then resets, No resets straight away, Cancel leaves everything as it is.
  const int answer =
      show_message(this, text_id::refresh_question, wxYES_NO | wxCANCEL | wxICON_QUESTION);
  if (answer == wxID_CANCEL) return;
  if (answer == wxID_YES) SaveJob(false, 1);
  // The count running reads the selection the reset drops: it stops before the reset.
  totals_->Zero();
  tree_->ResetTree();
  if (const wxTreeItemId first = tree_->FirstRootItem(); first.IsOk()) tree_->SelectItem(first);
  inclusions_.clear();
  exclusions_.clear();
  // Asks the database for checked items, so it must follow the tree's reset.
  enable_job_buttons();
}

// --- Saving and running ---

job_selection backup_view::gather_selection() { return gather_job_selection(*tree_, *list_); }

// Gathers the selection, checks the job, asks what has to be asked, then has the script written
// and, with `run`, started. Returns 0 once the files are written and -1 when refused, declined or
// failed. Mode 1 gives the job a file in the scripts folder; another mode leaves its path empty.
int backup_view::SaveJob(bool run, int mode) {
  desktop_state& state = desktop_state::get();
  const std::string name = text_of(name_->GetValue());
  job_selection chosen = gather_selection();
  // Stored in members because WriteBackupJobScript takes the lists and lines from there, not as
  // arguments.
  inclusions_ = chosen.inclusions;
  exclusions_ = chosen.exclusions;
  selection_lines_ = chosen.lines;

  const std::string job_path =
      mode == 1 ? backup_scripts_folder(state.program_folder) + name + job_file_extension
                : std::string();
  // check_save_job decides from these facts alone and shows nothing itself; the messages, the
  // focus and the overwrite question are handled here according to its verdict.
  save_job_facts facts;
  facts.has_inclusions = !inclusions_.empty();
  facts.destination = shown_destination_ == " " ? std::string() : shown_destination_;
  facts.name = name;
  facts.current_name = current_job_name_;
  facts.job_file_exists = !job_path.empty() && file_exists(job_path);
  const save_job_verdict verdict = check_save_job(facts);
  if (verdict.refusal != 0) {
    const std::string suffix =
        string_text(run ? text_id::operation_aborted : text_id::job_not_saved);
    switch (verdict.refusal) {
      // This message is shown without the suffix that tells the others' outcome, "aborted" for a
      // run or "not saved" for a save.
      case text_id::select_items:
        show_message(this, verdict.refusal, wxOK | wxICON_WARNING);
        break;
      case text_id::select_destination:
        show_text(this, string_text(verdict.refusal) + suffix, wxOK);
        break;
      case job_name_too_long:
        show_text(this, job_name_too_long_text + suffix, wxOK | wxICON_WARNING);
        break;
      default:
        show_text(this, string_text(verdict.refusal) + suffix, wxOK | wxICON_WARNING);
        break;
    }
    if (verdict.focus_name) name_->SetFocus();
    return -1;
  }
  // Asked after the refusals, so the user is not troubled about replacing a job that could not be
  // saved anyway.
  if (verdict.ask_overwrite &&
      show_message(this, text_id::job_exists, wxYES_NO | wxICON_QUESTION) != wxID_YES) {
    name_->SetFocus();
    return -1;
  }
  // Set before the volume check and the overwrite question, which both read it. The destination
  // "D:\sets" and the name "Daily" give "D:\sets\Daily" with the set extension.
  destination_path_ = facts.destination + "\\" + name + set_extension;

  if (run) {
    backup_job probe;
    probe.name = name;
    probe.destination_field = text_of(destination_->GetValue());
    probe.device = selected_row();
    const int kind = job_device_kind(probe, combo_.disks);
    // A removable or other disk may have no medium in it, so it is probed before a run; the
    // remaining kinds skip the probe.
    if ((kind == device_removable || kind == device_disk_other) && !check_destination_volume())
      return -1;
    // The question is left out when the user has already agreed to replace exactly this file, for
    // instance on leaving the destination field.
    if (destination_path_ != consented_overwrite_ && file_exists(destination_path_)) {
      if (show_message(this, text_id::destination_exists, wxYES_NO | wxICON_QUESTION) != wxID_YES)
        return -1;
      consented_overwrite_ = destination_path_;
    }
  }
  // On failure the method leaves before the job's name, path and title change, and the consent
  // stays for another try.
  if (WriteBackupJobScript(run, job_path) != 0) return -1;
  // The consent was for this run: the next one asks again.
  if (run) consented_overwrite_.clear();

  current_job_name_ = name;
  // A run without a job file keeps the earlier path rather than replacing it with an empty one.
  job_path_ = job_path.empty() ? job_path_ : job_path;
  if (main_frame* frame = frame_of(this)) {
    frame->SetTitle(wx_text(std::string(app_title) + " - " + name));
    // Only mode 1 produced a job file, so only then is there a path that the recent-files list
    // could open again.
    if (mode == 1 && frame->GetDocumentManager())
      frame->GetDocumentManager()->AddFileToHistory(wx_text(job_path));
    frame->Refresh();
  }
  return 0;
}

// Probes the volume of destination_path_, so SaveJob must have set that first. A path without a
// volume root has nothing to probe and passes; false stops the run after the user has seen the
// message.
bool backup_view::check_destination_volume() {
  const std::string root = volume_root(destination_path_);
  if (root.empty()) return true;
  const wxString wide = wx_text(root);
  const std::u16string root16(wide.ToStdWstring().begin(), wide.ToStdWstring().end());
  return probe_drive(root16, show_probe_box);
}

// Builds the script from the form and the lists SaveJob stored, writes the job's files, starts the
// job when `run` is set, and finally saves the defaults. Returns -1 if the files could not be
// written, in which case nothing is started and the defaults are not saved.
int backup_view::WriteBackupJobScript(bool run, const std::string& job_path) {
  desktop_state& state = desktop_state::get();
  backup_job job;
  job.name = text_of(name_->GetValue());
  job.destination_field = text_of(destination_->GetValue());
  job.device = selected_row();
  job.dr = dr_->IsCompliant();
  job.totals = totals_->TotalsShown();
  // Taken once, so the file count and the byte count come from the same published figures even if
  // a count is still running.
  const totals_figures counted = totals_->Totals().published();
  job.total_files = counted.files;
  job.total_bytes = counted.bytes;
  job.destination_path = destination_path_;
  job.inclusions = inclusions_;
  job.exclusions = exclusions_;
  script_context context;
  context.devices = &state.engine.devices;
  context.settings = &state.job_devices;
  context.disks = combo_.disks;
  context.windows_base = state.windows_base;
  context.program_folder = tree_->DRProgramFolder();
  context.now = std::time(nullptr);
  const backup_script script = make_backup_script(job, state.job_options, context);
  // Copied back after the script is made, so the view holds the same exclusions as the job it
  // describes.
  exclusions_ = job.exclusions;

  job_files_request request;
  request.script = script.text;
  request.run = run;
  request.job_path = job_path;
  request.program_folder = state.program_folder;
  request.first_key = new_job_key();
  // The request borrows these by pointer. They belong to the view and the desktop state, so they
  // outlive the call.
  request.options = &state.job_options;
  request.devices = &state.job_devices;
  request.selection_lines = &selection_lines_;
  const job_files_outcome written = write_backup_job_files(request);
  if (written.result != write_result::written) {
    show_message(this, text_id::job_not_created, wxOK | wxICON_WARNING,
                 written.problem.empty() ? write_failure_text(written.result, written.failed_path)
                                         : written.problem);
    return -1;
  }
  // Uses the key that the writer reports, not the one proposed in the request, so the schedule
  // refers to the job as it was written.
  preset_schedule_request(schedule_request_, job.name, written.key, job_path);

  if (run) {
    // The sets the job replaces leave the catalogue only once the engine took the job.
    const std::vector<std::string> replaced = sets_at(script.device_url);
    // The old sets' keys were collected before the start, because the new job writes to the same
    // URL and a later query could pick up its own set. If the engine does not take the job, the
    // catalogue stays as it was.
    if (StartScriptJob(script.operation, script.text, job_path, this) ==
        job_start_status::started) {
      devices::restore_view_link& restore = devices::restore_view();
      for (const std::string& key : replaced) {
        DeleteRecIDUI(key.c_str());
        // A restore must not read the old set's index against the file being rewritten.
        if (restore.RemoveBackupSet) restore.RemoveBackupSet(key);
      }
    }
  }
  // The destination becomes the default for new jobs only after the job's files were written.
  state.default_options.Defa_Bck_Dest_Path = state.job_options.Defa_Bck_Dest_Path;
  state.default_options.Defa_Bck_Dest_Type = state.job_options.Defa_Bck_Dest_Type;
  SaveDefaultOptions(state.default_options, &state.windows_base);
  return 0;
}

wxWindow* make_backup_view(wxWindow* parent, wxWindowID id) {
  // The word `class` picks the type even where another name backup_view hides it. The parent
  // window owns the view and deletes it, as is usual for child windows in wxWidgets.
  return new class backup_view(parent, id);
}

}  // namespace qr::desktop
