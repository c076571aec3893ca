#pragma once
// The property sheet of a tape drive or a CD/DVD recorder, opened from the device view: three
// read-only information pages (General, Drive Information, Media Information) over the
// program's copy of the device list, then the device's settings page of the options sheet
// (Tape Settings or Device Settings), which OK stores. No Apply button. The sheet's note
// stands above the tabs.

#include <wx/panel.h>
#include <wx/propdlg.h>

#include <string>
#include <vector>

#include "desktop/devices/device_pages.h"
#include "desktop/options/window/option_session.h"

namespace qr::desktop {
class CPieChart;
}
namespace qr::desktop::options {
class option_page;
}

namespace qr::desktop::devices {

// One information page: a label and a read-only value per row; the CD/DVD General page also
// draws its pie of used (blue) and free (magenta) space.
class info_page_panel : public wxPanel {
 public:
  info_page_panel(wxWindow* parent, info_page page, const _QR_DEVICES& devices, int index);

  info_page page() const { return page_; }
  // The value shown for a label ("" when the page has no such row).
  std::string value_of(const std::string& label) const;
  // The pie's percentage, or -1 on pages without one.
  int pie_percent() const;

 private:
  info_page page_;
  std::vector<info_row> rows_;
  CPieChart* pie_ = nullptr;
};

class device_properties_sheet : public wxPropertySheetDialog {
 public:
  // `session` lends the device list and the default device table; `device` is the index.
  device_properties_sheet(wxWindow* parent, options::option_session& session, int device);

  const std::vector<info_page_panel*>& info_panels() const { return info_; }
  options::option_page* settings() const { return settings_; }
  // The note above the tabs, as Global Settings shows it.
  wxWindow* note() const { return note_; }
  // What OK does: the settings page stores what it shows, when it was shown.
  void finish_ok();

 private:
  std::vector<info_page_panel*> info_;
  options::option_page* settings_ = nullptr;
  wxWindow* note_ = nullptr;
};

}  // namespace qr::desktop::devices
