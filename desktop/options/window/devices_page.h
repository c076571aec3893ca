#pragma once
// The Devices page of the option sheets: a device list, the destination, and the chosen
// device's settings panel in a tab. Its panels commit into the device table the
// job-settings flag chooses; Global Settings saves the default table on OK, and Cancel
// re-reads it from its file whatever the sheet.
//
// Also the device view's settings pages (tape, CD/DVD), which edit the default table and
// save it on OK.

#include <string>
#include <vector>

#include "desktop/options/device_page_rules.h"
#include "desktop/options/window/option_page.h"

class wxChoice;
class wxNotebook;
class wxTextCtrl;

namespace qr::desktop::options {

class device_panel;

class devices_page : public option_page {
 public:
  devices_page(wxWindow* parent, const option_session& session, bool saves_defaults);
  wxString title() const override { return "Devices"; }
  void load() override;
  bool leave() override;
  void store() override;
  void cancel() override;

  // The kind the tab shows (-1 for none) and its panel.
  int kind() const { return kind_; }
  device_panel* panel() const { return panel_; }

 private:
  void on_device_chosen();
  bool commit_panel();
  int device_count() const;

  bool saves_defaults_;
  wxChoice* list_;
  wxTextCtrl* destination_;
  wxNotebook* tab_;
  device_panel* panel_ = nullptr;
  int kind_ = -1;
  bool active_ = false;
};

class device_settings_page : public option_page {
 public:
  // `device`: the device's index in the engine's list.
  device_settings_page(wxWindow* parent, const option_session& session, settings_page kind,
                       int device);
  wxString title() const override;
  void load() override;
  void store() override;

 private:
  int device_;
  device_panel* panel_;
};

}  // namespace qr::desktop::options
