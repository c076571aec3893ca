#pragma once
// "Encrypted Backup Job": asks for the key of an enciphered backup set. OK keeps the key as
// typed (also in the program's last typed key, desktop_state::typed_key); Cancel changes
// nothing. Enter and Tab do nothing while the field is empty; a click on OK accepts an empty
// key (the engine then refuses the set with its own message).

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
  explicit CSecretKeyDlg(wxWindow* parent);

  // The key confirmed with OK.
  const std::string& key() const { return key_; }

 protected:
  bool Validate(int control_id) override;

 private:
  bool TransferDataFromWindow() override;

  wxTextCtrl* field_;
  std::string key_;
};

}  // namespace qr::desktop
