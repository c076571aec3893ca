/*
 * Lets the user pick a device and edit its settings in a tab, and shows one device's settings as a
 * page of its own. Choosing a device commits the panel on show, replaces it with one for the new
 * kind and loads that device's record. Commits go straight into a device table in memory; storing
 * writes the default table to its file, and cancelling reads that file back. load() has to run
 * before the other steps, as it creates the first panel.
 */
#include "desktop/options/window/devices_page.h"

#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "desktop/app/options_record.h"
#include "desktop/controls/window_spacing.h"
#include "desktop/options/window/device_panels.h"
#include "desktop/options/window/page_layout.h"

namespace qr::desktop::options {
namespace {

// The disk entries of the device list, for the kind of a removable drive's text.
std::vector<disk_entry> disk_entries(const _QR_DEVICES* devices, int count) {
  std::vector<disk_entry> out;
  for (int i = 0; i < count; ++i) {
    const int kind = devices->devtype[i];
    if (kind == device_removable || kind == device_disk || kind == device_disk_other)
      out.push_back({field_text(devices->name[i]), kind});
  }
  return out;
}

void save_default_table(const option_session& session) {
  SaveDeviceInfo(default_device_info_path(), *session.default_devices);
}

}  // namespace

devices_page::devices_page(wxWindow* parent, const option_session& session, bool saves_defaults)
    : option_page(parent, session), saves_defaults_(saves_defaults) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  add_label(this, sizer, 1669, "Configure the global settings for your devices.");
  auto* grid = new wxFlexGridSizer(2, FromDIP(4), FromDIP(8));
  grid->AddGrowableCol(1);
  grid->Add(new wxStaticText(this, wxID_ANY, "Available Device(s)"), 0, wxALIGN_CENTER_VERTICAL);
  list_ = new wxChoice(this, 1671);
  grid->Add(list_, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "Current Destination"), 0, wxALIGN_CENTER_VERTICAL);
  destination_ = new wxTextCtrl(this, 1672, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  grid->Add(destination_, 1, wxEXPAND);
  sizer->Add(grid, 0, wxALL | wxEXPAND, FromDIP(row_border));
  tab_ = new wxNotebook(this, 1670);
  // The tab takes the size of the largest panel, so no device's settings are cut off.
  device_panel* largest = make_device_panel(tab_, settings_page::cd_dvd);
  // The page size is converted to the size of the whole notebook, tabs included. The panel was
  // made for measuring and never became a page, so it is deleted here.
  tab_->SetMinSize(tab_->CalcSizeFromPage(largest->GetBestSize()));
  delete largest;
  sizer->Add(tab_, 1, wxALL | wxEXPAND, FromDIP(row_border));
  set_page_rows(sizer);
  list_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_device_chosen(); });
}

// Zero also when there is no device list, so a row below this count proves that the list is there.
int devices_page::device_count() const {
  return session_.devices ? listed_device_count(*session_.devices) : 0;
}

void devices_page::load() {
  // With job settings on, the device is shown but cannot be changed.
  list_->Enable(!session_.job_settings);
  destination_->Enable(!session_.job_settings);
  const int count = device_count();
  if (count == 0) {
    list_->Append(no_devices_text);
  } else {
    for (int i = 0; i < count; ++i) list_->Append(wx_text(device_row_text(*session_.devices, i)));
    int row =
        selected_device_row(*session_.devices, session_.destination_kind, session_.current_device,
                            session_.selected_device, session_.selected_device_text);
    // Global Settings, where the user chooses, opens on a device with its settings shown.
    if (!session_.job_settings)
      row = opening_device_row(*session_.devices, row, session_.destination);
    if (row >= 0) list_->SetSelection(row);
  }
  destination_->SetValue(wx_text(session_.destination));
  // An empty panel stands in so that on_device_chosen() has a page to replace. active_ is set
  // last, which keeps that first call from committing it.
  panel_ = make_device_panel(tab_, settings_page::none);
  tab_->AddPage(panel_, panel_->caption());
  // Setting a selection by code sends no choice event, so the panel is brought up by hand.
  on_device_chosen();
  active_ = true;
}

// A changer counts as committed without touching its panel, as does a page that is not loaded yet.
bool devices_page::commit_panel() {
  if (!panel_ || !active_ || kind_ == device_changer) return true;
  return panel_->commit();
}

void devices_page::on_device_chosen() {
  const int row = list_->GetSelection();
  int kind = -1;
  if (row != wxNOT_FOUND && row < device_count()) {
    const _QR_DEVICES& d = *session_.devices;
    kind = listed_device_kind(d.devtype[row], utf8(list_->GetString(row)),
                              disk_entries(&d, device_count()));
  }
  // Has to come before the next two steps: commit_panel() tests kind_, which must still be the old
  // device's, and DeleteAllPages() destroys the panel being committed.
  commit_panel();
  kind_ = kind;
  tab_->DeleteAllPages();
  panel_ = make_device_panel(tab_, settings_page_of(kind));
  tab_->AddPage(panel_, panel_->caption(), true);
  panel_->Layout();
  if (row != wxNOT_FOUND && row < device_count()) {
    // The record index is the row itself except for a tape, where it is worked out from the row,
    // the count and the current device. An index outside the table loads nothing, and the panel
    // then has no record to commit to.
    const int index = settings_page_of(kind) == settings_page::tape
                          ? tape_record_index(row, device_count(), session_.current_device)
                          : row;
    if (index >= 0 && size_t(index) < device_settings_count)
      panel_->load(session_.device_table()[size_t(index)], session_.devices, index);
  }
  Layout();
}

bool devices_page::leave() { return commit_panel(); }

void devices_page::store() {
  // A refused commit leaves the file as it was.
  const bool committed = commit_panel();
  if (committed && saves_defaults_) save_default_table(session_);
}

// Leaving the page or choosing another device may already have put edits into the table in memory,
// so closing without storing is not enough to drop them.
void devices_page::cancel() {
  LoadDeviceInfo(default_device_info_path(), *session_.default_devices);
}

// ---- The device view's settings pages

device_settings_page::device_settings_page(wxWindow* parent, const option_session& session,
                                           settings_page kind, int device)
    : option_page(parent, session), device_(device) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  panel_ = make_device_panel(this, kind, true);
  sizer->Add(panel_, 1, wxALL | wxEXPAND, FromDIP(row_border));
  set_page_rows(sizer);
}

wxString device_settings_page::title() const {
  return panel_->caption() == "Tape Settings" ? "Tape Settings" : "Device Settings";
}

void device_settings_page::load() {
  // This page edits the default table directly and does not go through device_table(), which
  // matches what store() saves.
  if (device_ >= 0 && size_t(device_) < device_settings_count)
    panel_->load((*session_.default_devices)[size_t(device_)], session_.devices, device_);
}

void device_settings_page::store() {
  if (panel_->commit()) save_default_table(session_);
}

}  // namespace qr::desktop::options
