/*
 * Shows the settings of one device and writes them back. load() remembers the address of the
 * record and fills the controls; commit() reads the controls and hands their values with that
 * record to the rules functions. The record therefore has to outlive the panel's use of it, and a
 * panel that was never loaded commits nothing and reports success. The CD/DVD panel alone can
 * refuse a commit, for a bad folder or timeout, and it also runs checks when a field loses the
 * focus.
 */
#include "desktop/options/window/device_panels.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "desktop/controls/window_spacing.h"
#include "desktop/options/window/option_message.h"
#include "desktop/options/window/page_layout.h"

namespace qr::desktop::options {
namespace {

constexpr int erase_box = 1657;
constexpr int folder_browse = 1666;

// Puts a spin control between a label and a unit. The range of 0 to 8000 is a starting one that
// disk_panel::load() replaces with the record's limits.
wxSpinCtrl* add_spin(wxWindow* parent, wxSizer* sizer, int id, const char* label, const char* unit) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
           parent->FromDIP(6));
  auto* spin = new wxSpinCtrl(parent, id, "", wxDefaultPosition, parent->FromDIP(wxSize(150, -1)),
                              wxSP_ARROW_KEYS, 0, 8000, 0);
  row->Add(spin, 0, wxALIGN_CENTER_VERTICAL);
  row->Add(new wxStaticText(parent, wxID_ANY, unit), 0, wxALIGN_CENTER_VERTICAL | wxLEFT,
           parent->FromDIP(row_border));
  sizer->Add(row, 0, wxALL, parent->FromDIP(row_border));
  return spin;
}

}  // namespace

no_settings_panel::no_settings_panel(wxWindow* parent) : device_panel(parent) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  add_label(this, sizer, wxID_ANY, "No settings available for this device");
  SetSizerAndFit(sizer);
}

// ---- Disk

disk_panel::disk_panel(wxWindow* parent) : device_panel(parent) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  chunk_ = add_spin(this, sizer, 1648, "Data Chunking Size", "MB");
  limit_ = add_label(this, sizer, 1651, "");
  space_ = add_spin(this, sizer, 1653, "Amount of Disk Space to Leave Free", "MB");
  SetSizerAndFit(sizer);
}

void disk_panel::load(DeviceSettings& record, const _QR_DEVICES*, int) {
  record_ = &record;
  const disk_limits limits = disk_limits_of(record);
  // The range goes in before the value, so the value is held against this record's limits and not
  // the ones left from before.
  chunk_->SetRange(limits.chunk_low, limits.chunk_high);
  limit_->SetLabel(wx_text(limits.chunk_text));
  chunk_->SetValue(record.chunk_mb);
  space_->SetRange(0, limits.free_high);
  space_->SetValue(record.free_mb);
  Layout();
}

bool disk_panel::commit() {
  if (record_)
    commit_disk(std::to_string(chunk_->GetValue()), std::to_string(space_->GetValue()), *record_);
  return true;
}

// ---- CD/DVD

cd_dvd_panel::cd_dvd_panel(wxWindow* parent, bool confirm_erase)
    : device_panel(parent), confirm_erase_(confirm_erase) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* speed_row = new wxBoxSizer(wxHORIZONTAL);
  speed_row->Add(new wxStaticText(this, wxID_ANY, "Write Speed"), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(6));
  speed_ = new wxChoice(this, 1662);
  speed_row->Add(speed_, 0, wxALIGN_CENTER_VERTICAL);
  sizer->Add(speed_row, 0, wxALL, FromDIP(row_border));
  erase_ = add_check(this, sizer, erase_box, "&Automatically Erase R/W Media", false);
  auto* radios = new wxBoxSizer(wxHORIZONTAL);
  quick_ = add_radio(this, radios, 1658, "&Quick Erase", true);
  full_ = add_radio(this, radios, 1659, "&Full Erase");
  sizer->Add(radios, 0, wxLEFT, FromDIP(row_indent));
  underrun_ = add_check(this, sizer, 1660, "&Enable Buffer Underrun Protection", false);
  test_write_ = add_check(this, sizer, 1663, "&Test Write Mode (No data written to media)", false);
  finalise_ = add_check(this, sizer, 1376, "F&inalize Disc (No further data can be written)",
                        false);
  eject_ = add_check(this, sizer, 1878, "E&ject media after operation", false);
  folder_ = add_field(this, sizer, 1665, "Location of Temporary Files", "", folder_browse);
  timeout_ = add_field(this, sizer, 1885, "Refresh Timeout (sec)", "");
  timeout_->SetMaxLength(max_timeout_chars);
  SetSizerAndFit(sizer);

  erase_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    // The order of the tests matters: unticking never asks, and neither does a panel built without
    // confirm_erase. SetValue() sends no checkbox event, so taking the tick back does not run this
    // handler again.
    if (confirm_erase_ && erase_->GetValue() &&
        show_message(this, 482, wxOK | wxCANCEL | wxICON_WARNING) != wxID_OK)
      erase_->SetValue(false);
    // Runs on every path, as a refused tick must leave the erase choices disabled.
    apply_erase();
  });
  FindWindow(folder_browse)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    const std::string picked = pick_folder(this, "Select your backup destination", "", devices_);
    if (!picked.empty()) folder_->SetValue(wx_text(picked));
  });
  timeout_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    // The control needs the focus event itself as well, so it is passed on.
    e.Skip();
    check_timeout_later();
  });
  // The device view's page also tests its folder as soon as it is left.
  if (confirm_erase_)
    folder_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
      e.Skip();
      CallAfter([this] {
        if (is_existing_folder(utf8(folder_->GetValue()))) return;
        show_message(this, 374, wxOK);
        folder_->SetFocus();
      });
    });
}

// The fields lose the focus as they go: let that reach this panel while it is whole.
cd_dvd_panel::~cd_dvd_panel() { DestroyChildren(); }

// Waits until the focus change is over: a message box or SetFocus() inside the focus handler would
// disturb the change still in progress. A bad value brings the user back to the field.
void cd_dvd_panel::check_timeout_later() {
  CallAfter([this] {
    if (is_valid_refresh_timeout(utf8(timeout_->GetValue()))) return;
    show_message(this, refresh_timeout_text, wxOK);
    timeout_->SetFocus();
  });
}

void cd_dvd_panel::load(DeviceSettings& record, const _QR_DEVICES* devices, int index) {
  record_ = &record;
  devices_ = devices;
  // Without a device list, or with an index outside it, the speeds come from zero values rather
  // than from reading past the arrays.
  const bool listed = devices && index >= 0 && index < listed_device_count(*devices);
  speeds_ = listed ? write_speed_list(devices->maxspeed[index], devices->dwMaxSpeed[index],
                                      devices->bIsDVDspeed[index] != 0)
                   : write_speed_list(0, 0, false);
  // The rows of the choice and the entries of speeds_ must stay in step, since the form names a
  // speed by its row.
  speed_->Clear();
  for (const speed_entry& e : speeds_) speed_->Append(wx_text(e.text));
  const cd_dvd_form f = load_cd_dvd(record, speeds_);
  speed_->SetSelection(f.speed_row);
  eject_->SetValue(f.eject);
  finalise_->SetValue(f.finalise);
  // The form keeps one number for three controls: 0 for no erase, 1 for quick, 2 for full. form()
  // maps them back.
  erase_->SetValue(f.erase != 0);
  full_->SetValue(f.erase == 2);
  quick_->SetValue(f.erase == 1);
  underrun_->SetValue(f.underrun);
  test_write_->SetValue(f.test_write);
  folder_->ChangeValue(wx_text(f.temp_folder));
  timeout_->ChangeValue(wx_text(f.timeout));
  apply_erase();
}

// Lets the radios be used only while erase is ticked, and makes quick the choice when neither is
// selected. Unticking disables them but does not change their selection.
void cd_dvd_panel::apply_erase() {
  const bool on = erase_->GetValue();
  quick_->Enable(on);
  full_->Enable(on);
  if (on && !quick_->GetValue() && !full_->GetValue()) quick_->SetValue(true);
}

cd_dvd_form cd_dvd_panel::form() const {
  cd_dvd_form f;
  f.speed_row = speed_->GetSelection();
  f.eject = eject_->GetValue();
  f.finalise = finalise_->GetValue();
  // The tick comes first: with erase off the result is 0 even if full is still selected. Ticked
  // with full gives 2, ticked otherwise 1.
  f.erase = !erase_->GetValue() ? 0 : full_->GetValue() ? 2 : 1;
  f.underrun = underrun_->GetValue();
  f.test_write = test_write_->GetValue();
  f.temp_folder = utf8(folder_->GetValue());
  f.timeout = utf8(timeout_->GetValue());
  return f;
}

// A refusal shows its message, puts the focus on the field at fault and returns false, so callers
// can hold back saving.
bool cd_dvd_panel::commit() {
  if (!record_) return true;
  switch (commit_cd_dvd(form(), speeds_, *record_)) {
    case commit_result::stored: return true;
    case commit_result::bad_folder:
      show_message(this, 374, wxOK);
      folder_->SetFocus();
      return false;
    case commit_result::bad_timeout:
      show_message(this, refresh_timeout_text, wxOK);
      timeout_->SetFocus();
      return false;
  }
  return false;
}

// ---- Tape

tape_panel::tape_panel(wxWindow* parent) : device_panel(parent) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  format_ = add_check(this, sizer, 1748, "&Automatically format blank/unrecognized media", false);
  append_ = add_radio(this, sizer, 1746, "&Append", true);
  overwrite_ = add_radio(this, sizer, 1747, "&Overwrite");
  retension_ = add_check(this, sizer, 1563, "&Perform tape retension prior to operation", false);
  eject_ = add_check(this, sizer, 1877, "&Eject media after operation", false);
  SetSizerAndFit(sizer);
}

void tape_panel::load(DeviceSettings& record, const _QR_DEVICES*, int) {
  record_ = &record;
  const tape_form f = load_tape(record);
  if (f.auto_format) format_->SetValue(true);
  // One flag sets both radios, as overwriting is simply not appending.
  append_->SetValue(f.append);
  overwrite_->SetValue(!f.append);
  retension_->SetValue(f.retension);
  eject_->SetValue(f.eject);
}

bool tape_panel::commit() {
  // The values go in by position, so their order has to match what commit_tape() expects.
  // Overwrite is not passed, being the opposite of append.
  if (record_)
    commit_tape({format_->GetValue(), append_->GetValue(), retension_->GetValue(),
                 eject_->GetValue()},
                *record_);
  return true;
}

// The new panel is a child window of parent, which destroys it unless it is deleted sooner. A kind
// without a case of its own gets the empty panel, so the caller always has something to show.
// confirm_erase matters to the CD/DVD panel alone.
device_panel* make_device_panel(wxWindow* parent, settings_page kind, bool confirm_erase) {
  switch (kind) {
    case settings_page::disk: return new disk_panel(parent);
    case settings_page::cd_dvd: return new cd_dvd_panel(parent, confirm_erase);
    case settings_page::tape: return new tape_panel(parent);
    default: return new no_settings_panel(parent);
  }
}

}  // namespace qr::desktop::options
