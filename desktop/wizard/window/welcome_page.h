#pragma once
// The wizard's welcome page (CBkpResPropPage): the greeting and "&Always start in wizard
// mode", which Next and Cancel both store in Start_Wiz_Mode of the default and the job
// options.

#include <wx/checkbox.h>

#include "desktop/wizard/window/wizard_sheet.h"

namespace qr::desktop {

class CBkpResPropPage : public wizard_page_window {
 public:
  static constexpr int heading_id = 1378, always_id = 1380;

  explicit CBkpResPropPage(CBackupRestoreWizPropSheet* sheet);

  void init_page() override;
  bool next() override;
  void cancel() override;

 private:
  void store_choice();
  wxCheckBox* always_ = nullptr;
};

}  // namespace qr::desktop
