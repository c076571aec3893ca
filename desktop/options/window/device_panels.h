#pragma once
// The settings of one device's record, as panels the Devices page hosts in its tab and the
// device view's sheets show as pages: disk, CD/DVD, tape, and the empty "N/A" panel.
// load() fills a panel from a record; commit() stores it back, false when a check refuses
// (then nothing is stored).

#include <vector>

#include <wx/panel.h>

#include "desktop/options/device_page_rules.h"

class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

namespace qr::desktop::options {

class device_panel : public wxPanel {
 public:
  explicit device_panel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {}
  virtual wxString caption() const = 0;
  virtual void load(DeviceSettings& record, const _QR_DEVICES* devices, int index) = 0;
  virtual bool commit() { return true; }
};

class no_settings_panel : public device_panel {
 public:
  explicit no_settings_panel(wxWindow* parent);
  wxString caption() const override { return "N/A"; }
  void load(DeviceSettings&, const _QR_DEVICES*, int) override {}
};

class disk_panel : public device_panel {
 public:
  explicit disk_panel(wxWindow* parent);
  wxString caption() const override { return "Disk Settings"; }
  void load(DeviceSettings& record, const _QR_DEVICES* devices, int index) override;
  bool commit() override;

 private:
  DeviceSettings* record_ = nullptr;
  wxSpinCtrl *chunk_, *space_;
  wxStaticText* limit_;
};

class cd_dvd_panel : public device_panel {
 public:
  // `confirm_erase`: ticking automatic erase asks first (the device view's page).
  cd_dvd_panel(wxWindow* parent, bool confirm_erase);
  ~cd_dvd_panel() override;
  wxString caption() const override { return "CD/DVD Settings"; }
  void load(DeviceSettings& record, const _QR_DEVICES* devices, int index) override;
  bool commit() override;

 private:
  void apply_erase();
  void check_timeout_later();
  cd_dvd_form form() const;

  bool confirm_erase_;
  DeviceSettings* record_ = nullptr;
  const _QR_DEVICES* devices_ = nullptr;
  std::vector<speed_entry> speeds_;
  wxChoice* speed_;
  wxCheckBox *eject_, *finalise_, *erase_, *underrun_, *test_write_;
  wxRadioButton *quick_, *full_;
  wxTextCtrl *folder_, *timeout_;
};

class tape_panel : public device_panel {
 public:
  explicit tape_panel(wxWindow* parent);
  wxString caption() const override { return "Tape Settings"; }
  void load(DeviceSettings& record, const _QR_DEVICES* devices, int index) override;
  bool commit() override;

 private:
  DeviceSettings* record_ = nullptr;
  wxCheckBox *format_, *retension_, *eject_;
  wxRadioButton *append_, *overwrite_;
};

// The panel of a settings page kind.
device_panel* make_device_panel(wxWindow* parent, settings_page kind, bool confirm_erase = false);

}  // namespace qr::desktop::options
