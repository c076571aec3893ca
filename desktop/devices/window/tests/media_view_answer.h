#pragma once
// For window tests of the Media View dialog's callers: answers the dialog as a user who adds
// a disk location with the Disk button and leaves with OK on it, the folder picker giving
// `folder`.

#include <wx/testing.h>

#include <string>
#include <utility>

#include "desktop/devices/window/media_view_dialog.h"

namespace qr::desktop::devices::testing {

class add_location_and_ok : public wxExpectModalBase<media_view_dialog, add_location_and_ok> {
 public:
  explicit add_location_and_ok(std::string folder) : folder_(std::move(folder)) {}

 protected:
  wxString GetDefaultDescription() const override { return "Media View"; }
  int OnInvoked(media_view_dialog* dialog) const override {
    dialog->pick_folder = [this](const std::string&, std::string& folder) {
      folder = folder_;
      return true;
    };
    dialog->add_disk();
    dialog->press_ok();
    return wxID_OK;
  }

 private:
  std::string folder_;
};

}  // namespace qr::desktop::devices::testing
