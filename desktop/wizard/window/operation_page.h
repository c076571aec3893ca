#pragma once
// The wizard's operation page (CBkpTypePropPage): "&Backup files", "&Restore files" or
// "&Create a Disaster Recovery backup". Opened from the DR link it shows the DR choice alone
// under the heading "Disaster Recovery".

#include <wx/radiobut.h>
#include <wx/stattext.h>

#include "desktop/wizard/window/wizard_sheet.h"

namespace qr::desktop {

class CBkpTypePropPage : public wizard_page_window {
 public:
  static constexpr int heading_id = 1386, backup_id = 1389, restore_id = 1390, dr_id = 1391;

  explicit CBkpTypePropPage(CBackupRestoreWizPropSheet* sheet);

  void init_page() override;
  bool next() override;

 private:
  wxStaticText* heading_ = nullptr;
  wxRadioButton* backup_ = nullptr;
  wxRadioButton* restore_ = nullptr;
  wxRadioButton* dr_ = nullptr;
};

}  // namespace qr::desktop
