/*
 * Edits two numbers of one device's record, its chunk size and the disk space to leave free, in a
 * small form whose limits come from disk_limits_of(). The constructor binds record_ to the entry
 * inside defaults_, so committing to the record changes the table that is then written. The text
 * fields hold the values that count: the spin arrows only write into them, and both the check and
 * the save read the text back.
 */
#include "desktop/options/window/disk_properties_dialog.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "desktop/controls/window_spacing.h"
#include "desktop/options/device_page_rules.h"
#include "desktop/options/window/option_message.h"
#include "desktop/options/window/page_layout.h"

namespace qr::desktop::options {
namespace {

constexpr int chunk_field = 1052;
constexpr int space_field = 1120;

}  // namespace

disk_properties_dialog::disk_properties_dialog(wxWindow* parent, DeviceSettingsTable& defaults,
                                               int device)
    : CValidatingDialog(parent, wxID_ANY, "Disk Properties"),
      record_(defaults.at(size_t(device))),
      defaults_(defaults) {
  const disk_limits limits = disk_limits_of(record_);
  free_limit_ = limits.free_high;
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(4, FromDIP(4), FromDIP(6));
  // Adds one line of the four-column grid: label, field, spin arrows, unit. The field is returned
  // because the check and the save read it later.
  auto row = [&](int id, int spin_id, const char* label, int low, int high, int value) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* field = new wxTextCtrl(this, id, wxString::Format("%d", value), wxDefaultPosition,
                                 FromDIP(wxSize(80, -1)));
    grid->Add(field, 0, wxALIGN_CENTER_VERTICAL);
    auto* spin = new wxSpinButton(this, spin_id, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    spin->SetRange(low, high);
    spin->SetValue(value);
    spin->Bind(wxEVT_SPIN, [field](wxSpinEvent& e) {
      field->SetValue(wxString::Format("%d", e.GetPosition()));
    });
    grid->Add(spin, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(this, wxID_ANY, "MB"), 0, wxALIGN_CENTER_VERTICAL);
    return field;
  };
  chunk_ = row(chunk_field, 1051, "Data Chunking Size", limits.chunk_low, limits.chunk_high,
               record_.chunk_mb);
  space_ = row(space_field, 1054, "Amount of Disk Space to Leave Free", 0, free_limit_,
               record_.free_mb);
  sizer->Add(grid, 0, wxALL, FromDIP(window_edge));
  add_label(this, sizer, 1053, limits.chunk_text);
  // Cancel and Save in the order of every dialog.
  auto* buttons = new wxStdDialogButtonSizer;
  auto* save_button = new wxButton(this, wxID_OK, "&Save");
  save_button->SetDefault();
  buttons->AddButton(save_button);
  buttons->AddButton(new wxButton(this, wxID_CANCEL, "&Cancel"));
  buttons->Realize();
  sizer->Add(buttons, 0, wxALL | wxEXPAND, FromDIP(window_edge));
  SetSizerAndFit(sizer);

  CentreOnParent();
}

// An id that belongs to neither field passes at once, so leaving a button is not held up. For the
// two fields, an empty message from the rule means the text passes.
bool disk_properties_dialog::check_field(int id) {
  wxTextCtrl* field = id == chunk_field ? chunk_ : id == space_field ? space_ : nullptr;
  if (!field) return true;
  const std::string text = utf8(field->GetValue());
  // The space rule gets the upper limit kept from construction, the same one its spin arrows were
  // given.
  const std::string message = id == chunk_field ? check_chunk_size(text, record_.max_chunk_mb)
                                                : check_space_to_leave(text, free_limit_);
  if (message.empty()) return true;
  show_message(this, message, wxOK | wxICON_WARNING);
  field->SetFocus();
  return false;
}

bool disk_properties_dialog::TransferDataFromWindow() {
  save();  // a table that cannot be written is not reported
  return true;
}

bool disk_properties_dialog::save() {
  // The commit comes first: record_ is an entry of defaults_, and the table is written as it
  // stands at that moment.
  commit_disk(utf8(chunk_->GetValue()), utf8(space_->GetValue()), record_);
  return SaveDeviceInfo(default_device_info_path(), defaults_) == write_result::written;
}

}  // namespace qr::desktop::options
