#pragma once
// "Encrypted Backup Job": asks for the key of an enciphered backup set, wherever one is opened
// (the restore view, the restore wizard's items page, an import). OK keeps the key as typed
// (also in the program's last typed key, desktop_state::typed_key); Cancel changes nothing.
// Enter and Tab do nothing while the field is empty; a click on OK accepts an empty key (the
// engine then refuses the set with its own message).

#include <wx/textctrl.h>

#include <string>

#include "desktop/controls/validating_dialog.h"

namespace qr::desktop {

namespace secret_key_id {
inline constexpr int prompt = 1501;
inline constexpr int label = 1502;
inline constexpr int key = 1499;
}  // namespace secret_key_id

class CSecretKeyDlg : public CValidatingDialog {
 public:
  static constexpr char default_prompt[] = "Please enter secret key for encrypted backup job";

  // `prompt`: the text above the field (an import names the set's file below the default).
  explicit CSecretKeyDlg(wxWindow* parent, const std::string& prompt = default_prompt);

  // The key in the field: once ShowModal answered OK, the key confirmed.
  std::string key() const { return field_->GetValue().utf8_string(); }

 protected:
  bool Validate(int control_id) override;

 private:
  bool TransferDataFromWindow() override;

  wxTextCtrl* field_;
};

}  // namespace qr::desktop
