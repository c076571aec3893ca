#include "desktop/wizard/restore/window/secret_key_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "desktop/app/window/desktop_state.h"

namespace qr::desktop {

CSecretKeyDlg::CSecretKeyDlg(wxWindow* parent)
    : CValidatingDialog(parent, wxID_ANY, "Encrypted Backup Job") {
  const int gap = FromDIP(8);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, secret_key_id::prompt,
                              "Please enter secret key for encrypted backup job"),
             0, wxALL, gap);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, secret_key_id::label, "Secret Key"), 0,
           wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
  field_ = new wxTextCtrl(this, secret_key_id::key, "", wxDefaultPosition, wxSize(FromDIP(220), -1),
                          wxTE_PASSWORD);
  row->Add(field_, 1, wxALIGN_CENTER_VERTICAL);
  sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
  auto* buttons = new wxStdDialogButtonSizer;
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  buttons->AddButton(ok);
  buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
  buttons->Realize();
  sizer->Add(buttons, 0, wxEXPAND | wxALL, gap);
  SetSizerAndFit(sizer);
  field_->SetFocus();
  CentreOnParent();
}

bool CSecretKeyDlg::Validate(int control_id) {
  return control_id != secret_key_id::key || !field_->GetValue().empty();
}

// OK, once the base has let it through: the dialog then ends with OK.
bool CSecretKeyDlg::TransferDataFromWindow() {
  key_ = field_->GetValue().utf8_string();
  desktop_state::get().typed_key = key_;
  return true;
}

}  // namespace qr::desktop
