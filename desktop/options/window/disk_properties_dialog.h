#pragma once
// "Disk Properties" of the device view: a disk's chunk size and the space to leave free, in
// the default device table, saved to its file on Save. Each field is checked when the focus
// leaves it and before Enter or Tab is taken (CValidatingDialog); Cancel checks nothing.

#include "desktop/app/device_settings.h"
#include "desktop/controls/validating_dialog.h"

class wxTextCtrl;

namespace qr::desktop::options {

class disk_properties_dialog : public CValidatingDialog {
 public:
  disk_properties_dialog(wxWindow* parent, DeviceSettingsTable& defaults, int device);

  int free_limit_mb() const { return free_limit_; }
  // The check of a field by id (1052 chunk, 1120 space): true when it passes; else its
  // message is shown and the focus put back.
  bool check_field(int id);
  bool save();

 protected:
  bool Validate(int control_id) override { return check_field(control_id); }
  // Save: the fields' values into the record, and the table to its file.
  bool TransferDataFromWindow() override;

 private:
  DeviceSettings& record_;
  DeviceSettingsTable& defaults_;
  int free_limit_ = 0;
  wxTextCtrl *chunk_, *space_;
};

}  // namespace qr::desktop::options
