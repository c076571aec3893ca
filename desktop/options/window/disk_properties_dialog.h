#pragma once
// "Disk Properties" of the device view: a disk's chunk size and the space to leave free, in
// the default device table, saved to its file on Save. Each field is checked when the focus
// leaves it and before Enter or Tab is taken; Cancel checks nothing.

#include <wx/dialog.h>

#include "desktop/app/device_settings.h"

class wxTextCtrl;

namespace qr::desktop::options {

class disk_properties_dialog : public wxDialog {
 public:
  disk_properties_dialog(wxWindow* parent, DeviceSettingsTable& defaults, int device);
  ~disk_properties_dialog() override;

  int free_limit_mb() const { return free_limit_; }
  // The check of a field by id (1052 chunk, 1120 space): true when it passes; else its
  // message is shown and the focus put back.
  bool check_field(int id);
  bool save();

 private:
  DeviceSettings& record_;
  DeviceSettingsTable& defaults_;
  int free_limit_ = 0;
  wxTextCtrl *chunk_, *space_;
};

}  // namespace qr::desktop::options
