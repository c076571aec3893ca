/*
 * Lays out the key prompt and, on OK, copies the field's text into the shared desktop_state, where
 * it outlives the dialog.
 */
#include "desktop/app/window/secret_key_dialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "desktop/app/window/desktop_state.h"
#include "desktop/controls/ok_cancel_row.h"

namespace qr::desktop {

CSecretKeyDlg::CSecretKeyDlg(wxWindow* parent, const std::string& prompt)
    : CValidatingDialog(parent, wxID_ANY, "Encrypted Backup Job") {
  const int gap = FromDIP(8);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, secret_key_id::prompt, wxString::FromUTF8(prompt)), 0, wxALL,
             gap);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, secret_key_id::label, "Secret Key"), 0,
           wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
  field_ = new wxTextCtrl(this, secret_key_id::key, "", wxDefaultPosition, wxSize(FromDIP(220), -1),
                          wxTE_PASSWORD);
  row->Add(field_, 1, wxALIGN_CENTER_VERTICAL);
  sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
  sizer->Add(ok_cancel_row(this), 0, wxEXPAND | wxALL, gap);
  // Sizes the window to its rows, so it follows the last Add and precedes CentreOnParent, which
  // needs the final size.
  SetSizerAndFit(sizer);
  field_->SetFocus();
  CentreOnParent();
}

// Fails only for the key field while it is empty; any other id passes whatever the field holds.
bool CSecretKeyDlg::Validate(int control_id) {
  return control_id != secret_key_id::key || !field_->GetValue().empty();
}

// OK, once the base has let it through: the dialog then ends with OK.
bool CSecretKeyDlg::TransferDataFromWindow() {
  // Replaces the previously typed key, even with an empty one.
  desktop_state::get().typed_key = key();
  return true;
}

}  // namespace qr::desktop
