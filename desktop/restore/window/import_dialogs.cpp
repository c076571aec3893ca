/*
 * Asks where a set to import lies and starts a tape import as an engine job. CImportDlg yields the
 * source; for tape, ChooseImportTape runs CImportTapeDlg over the engine's device list and returns
 * a device index, from which ImportFromTape makes the job's tape address. That index counts places
 * in the whole device list, not rows of the choice, so it has a meaning only together with that
 * list.
 */
#include "desktop/restore/window/import_dialogs.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "desktop/app/device_settings.h"
#include "desktop/app/job_request.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/job_start.h"
#include "desktop/controls/window_spacing.h"

namespace qr::desktop {

// Text told when the engine lists no tape drive.
constexpr char no_tape_device_found[] = "No tape device found";

CImportDlg::CImportDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Import") {
  // A radio group always has one button checked: a hidden first button holds the check until
  // the user chooses, so neither source shows as chosen at first.
  unchosen_ = new wxRadioButton(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  disk_ = new wxRadioButton(this, id_disk, "Import from &disk...");
  tape_ = new wxRadioButton(this, id_tape, "Import from &tape...");
  unchosen_->SetValue(true);
  unchosen_->Hide();
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(disk_, 0, wxALL, FromDIP(row_border));
  column->Add(tape_, 0, wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(row_border));
  column->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL,
              FromDIP(row_border));
  SetSizerAndFit(within_window_edge(this, column));
  // The handler does not skip the event, so the dialog's built-in OK handling does not run and
  // OnOK alone ends the dialog.
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
  CentreOnParent();
}

// Checking one button clears the others of the group, the hidden one included. Another id changes
// nothing.
void CImportDlg::Check(int id) {
  if (id == id_disk) disk_->SetValue(true);
  if (id == id_tape) tape_->SetValue(true);
}

void CImportDlg::OnOK() {
  m_source = disk_->GetValue() ? source_disk : source_tape;
  // EndModal is valid only while ShowModal runs; without it the call just sets m_source.
  if (IsModal()) EndModal(wxID_OK);
}

CImportTapeDlg::CImportTapeDlg(wxWindow* parent, const _QR_DEVICES& devices)
    : wxDialog(parent, wxID_ANY, "Import From Tape") {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, id_label, "Device:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
           FromDIP(button_gap));
  choice_ = new wxChoice(this, id_devices, wxDefaultPosition, wxSize(340, -1));
  row->Add(choice_, 1);
  // Each row carries its device index as client data, because rows and devices are numbered
  // differently: with tape drives at devices 1 and 4, row 1 stands for device 4.
  for (int index : tape_drives(devices))
    choice_->Append(wxString::FromUTF8(field_text(devices.name[index])),
                    reinterpret_cast<void*>(intptr_t(index)));
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(row, 0, wxEXPAND | wxALL, FromDIP(row_border));
  if (choice_->IsEmpty()) {
    column->Add(new wxStaticText(this, wxID_ANY, no_tape_device_found), 0,
                wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(row_border));
    choice_->Disable();
  } else {
    choice_->SetSelection(0);
  }
  column->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL,
              FromDIP(row_border));
  SetSizerAndFit(within_window_edge(this, column));
  // The OK button exists only once the button sizer has been made, so it is disabled here and not
  // in the branch above.
  if (choice_->IsEmpty()) FindWindow(wxID_OK)->Disable();
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
  CentreOnParent();
}

void CImportTapeDlg::OnOK() {
  const int chosen = choice_->GetSelection();
  if (chosen == wxNOT_FOUND) return;  // nothing to take: the dialog stays
  m_deviceName = choice_->GetString(unsigned(chosen)).utf8_string();
  // Undoes the cast made when the row was appended, giving the device index and not the row
  // number.
  m_deviceIndex = int(reinterpret_cast<intptr_t>(choice_->GetClientData(unsigned(chosen))));
  if (IsModal()) EndModal(wxID_OK);
}

// Cancel gives -1, which ImportFromTape takes as nothing to do, so the two calls can be chained
// without a test between them.
int ChooseImportTape(wxWindow* parent) {
  CImportTapeDlg dialog(parent, desktop_state::get().engine.devices);
  return dialog.ShowModal() == wxID_OK ? dialog.m_deviceIndex : -1;
}

void ImportFromTape(wxWindow* parent, int device) {
  const _QR_DEVICES& devices = desktop_state::get().engine.devices;
  if (device < 0) return;
  // Each import runs under a job key of its own, made here.
  StartEngineJob("import", run_copy_reference(new_job_key()), tape_address(devices, device),
                 parent);
}

}  // namespace qr::desktop
