/*
 * Lets the user choose between the original location and a temporary folder, and keeps that choice
 * in the shared job record. The first arrival shows the defaults from the options; later arrivals
 * show what the job holds. Going forward checks the choice before storing it, while going back
 * stores it as it stands. The radio buttons, the folder box and Browse are switched together, so
 * the page cannot show a mixed state.
 */
#include "desktop/wizard/restore/window/destination_page.h"

#include <wx/sizer.h>

#include <cstring>
#include <iterator>

#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/message.h"
#include "desktop/controls/folder_picker.h"
#include "desktop/wizard/restore/restore_summary.h"
#include "desktop/wizard/restore/window/restore_page_parts.h"
#include "desktop/wizard/road_map/window/road_map.h"

namespace qr::desktop {

// The job record and the options are held by reference and must outlive the page. The options are
// read on the first arrival, not here.
CRstTypeDestPropPage::CRstTypeDestPropPage(wxWizard* parent, WizardJobRecord& job,
                                           const OptionsRecord& job_options)
    : wxWizardPageSimple(parent), job_(job), job_options_(job_options) {
  const int gap = FromDIP(6);
  wxSizer* sizer = lay_out_restore_page(this, restore_step::destination,
                                        destination_page_id::heading, "Select Destination");
  // wxRB_GROUP starts the group, and the next button joins it by following without the flag.
  original_ =
      new wxRadioButton(this, destination_page_id::original, "&Restore to original location",
                        wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  temporary_ =
      new wxRadioButton(this, destination_page_id::temporary, "R&estore to temporary location");
  sizer->Add(original_, 0, wxBOTTOM, gap / 2);
  sizer->Add(temporary_, 0, wxBOTTOM, gap);
  label_ = new wxStaticText(this, destination_page_id::label, "Temporary Location");
  sizer->Add(label_, 0, wxBOTTOM, gap / 2);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // Read-only, so the text comes from the options, the job or the folder picker and is never
  // typed.
  folder_ = new wxTextCtrl(this, destination_page_id::folder, "", wxDefaultPosition,
                           FromDIP(wxSize(320, -1)), wxTE_READONLY);
  browse_ = new wxButton(this, destination_page_id::browse, "&Browse...");
  row->Add(folder_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
  row->Add(browse_, 0, wxALIGN_CENTER_VERTICAL);
  sizer->Add(row, 0, wxEXPAND);

  original_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ChooseOriginal(); });
  temporary_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ChooseTemporary(); });
  browse_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(); });
  Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent& e) {
    if (e.GetDirection()) Arrive();
    e.Skip();
  });
  Bind(wxEVT_WIZARD_PAGE_CHANGING, [this](wxWizardEvent& e) {
    // Leave runs only on the way forward, and its false keeps the page open.
    if (e.GetDirection() && !Leave()) e.Veto();
    // Back keeps what the page shows, unchecked, for when the user comes this way again.
    if (!e.GetDirection()) Keep();
  });
}

void CRstTypeDestPropPage::Keep() {
  job_.restore.original_location = original_->GetValue();
  job_.restore.temporary_folder = folder_->GetValue().utf8_string();
}

// Going back to this page from the next one does not run this, so the controls then keep what they
// showed. Nothing is written to the job here: the defaults reach it through Keep or Leave.
void CRstTypeDestPropPage::Arrive() {
  const bool original =
      shown_ ? job_.restore.original_location : job_options_.Restore_Place != restore_to_temporary;
  // ChangeValue sets the text without sending a text event, unlike SetValue.
  folder_->ChangeValue(
      wxString::FromUTF8(shown_ ? job_.restore.temporary_folder : job_options_.Restore_Tmp_Loc));
  // Set only after both reads above; set earlier, the first arrival would read the job instead of
  // the options.
  shown_ = true;
  if (original)
    ChooseOriginal();
  else
    ChooseTemporary();
}

// Also called from Arrive, where no click has set the buttons, so both are set here. SetValue on a
// radio button sends no event, so the handler is not entered again.
void CRstTypeDestPropPage::ChooseOriginal() {
  original_->SetValue(true);
  temporary_->SetValue(false);
  enable_temporary_location(false);
}

void CRstTypeDestPropPage::ChooseTemporary() {
  original_->SetValue(false);
  temporary_->SetValue(true);
  enable_temporary_location(true);
}

void CRstTypeDestPropPage::enable_temporary_location(bool on) {
  // With the original location chosen the folder shown is no destination: greyed with its
  // label and Browse.
  label_->Enable(on);
  folder_->Enable(on);
  browse_->Enable(on);
}

// Writes to the job at once, not just on Next, so a picked folder stays there even if the user
// then chooses the original location.
void CRstTypeDestPropPage::ChooseFolder(const std::string& folder) {
  job_.restore.temporary_folder = folder;
  folder_->ChangeValue(wxString::FromUTF8(folder));
}

void CRstTypeDestPropPage::Browse() {
  const _QR_DEVICES& devices = desktop_state::get().engine.devices;
  // Only slots with a name are offered, and strnlen stops at the slot's end when a name fills it
  // without a terminator.
  std::vector<std::string> names;
  // The last entry is the refresh request's, not a device.
  for (size_t i = 0; i + 1 < std::size(devices.name); ++i)
    if (devices.name[i][0] != 0)
      names.emplace_back(devices.name[i], strnlen(devices.name[i], sizeof devices.name[i]));
  CFolderPicker picker(this, "Temporary Location", std::move(names));
  picker.SetInitialFolder(folder_->GetValue());
  // A cancelled picker changes neither the job nor the box.
  if (picker.DoBrowse()) ChooseFolder(picker.GetSelectedPath().utf8_string());
}

bool CRstTypeDestPropPage::Leave() {
  const bool original = original_->GetValue();
  const std::string folder = folder_->GetValue().utf8_string();
  // The check comes before any write to the job, so a refused Next leaves the job as it was.
  if (std::string message = check_restore_destination(original, folder); !message.empty()) {
    show_text(this, message, wxOK | wxICON_WARNING);
    return false;
  }
  job_.restore.original_location = original;
  // With the original location the job's folder is left alone: a folder picked earlier remains,
  // but the one merely shown is not stored.
  if (!original) job_.restore.temporary_folder = folder;
  return true;
}

}  // namespace qr::desktop
