#pragma once
// What the device window tests share: the harness's service through the program's engine
// session, the emulated CD/DVD writer's folder (E:) and its drive number, a recorder for
// message boxes, and a way to act on a modal dialog once it is open. The windows reach the
// writer through the service; the test's own hands at it (a disc put in, the tray closed) are
// a disc library of its own, as root's beside the service in this harness.

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/timer.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "control/control_client.h"
#include "desktop/app/device_settings.h"
#include "desktop/app/engine_session.h"
#include "desktop/app/options_record.h"
#include "desktop/devices/device_rows.h"
#include "desktop/devices/service_disc.h"
#include "desktop/devices/window/device_message.h"
#include "desktop/devices/window/device_view.h"
#include "desktop/devices/window/erase_disc_dialog.h"
#include "desktop/harness/gui_probe.h"
#include "desktop/harness/wx_test_environment.h"
#include "disc/zovev.h"

namespace qr::desktop::devices::testing {

using gui_test::wx_session;
using std::chrono::milliseconds;

// wx once for the whole test program, whichever of its files come first.
inline const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new gui_test::wx_test_environment);

inline std::string harness(const std::string& tail) {
  return std::string(std::getenv("QR_HARNESS_STATE")) + "/" + tail;
}
inline std::string writer_folder() { return harness("devices/writer"); }
inline std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `act` on the first modal dialog that opens (the tests' own event loop keeps turning
// inside ShowModal), then, when `act` answers true, leaves it with `code`; checked every
// 50 ms.
class modal_watcher : public wxTimer {
 public:
  modal_watcher(std::function<bool(wxDialog&)> act, int code) : act_(std::move(act)), code_(code) {
    Start(50);
  }
  bool seen() const { return seen_; }
  void Notify() override {
    for (wxWindow* w : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<wxDialog*>(w);
      if (!dialog || !dialog->IsModal()) continue;
      seen_ = true;
      if (act_(*dialog)) {
        Stop();
        dialog->EndModal(code_);
      }
      return;
    }
  }

 private:
  std::function<bool(wxDialog&)> act_;
  int code_;
  bool seen_ = false;
};

// A device view filling `frame`, over the service's disc, with option records of its own.
class view_maker {
 public:
  view_maker(engine_session& engine, control::client& connection)
      : engine_(engine), disc_(connection) {}
  device_view* make(wxFrame* frame) {
    options::option_session options;
    options.default_options = &defaults_;
    options.job_options = &job_;
    options.default_devices = &default_devices_;
    options.job_devices = &job_devices_;
    auto* view = new device_view(frame, wxID_ANY, engine_, options, disc_);
    view->SetSize(frame->GetClientSize());
    return view;
  }

 private:
  engine_session& engine_;
  service_disc_access disc_;
  OptionsRecord defaults_{}, job_{};
  DeviceSettingsTable default_devices_{}, job_devices_{};
};

// The test's own disc library (the windows never use it).
inline disc::ZOvEv& own_disc() {
  static disc::ZOvEv disc;
  return disc;
}

// The service's session, a frame and the message recorder: what a device window needs, as
// root or as a member.
class ServiceWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gui_test::wx_test_environment::ready());
    ASSERT_TRUE(connection_.connect()) << "no bus";
    engine_ = std::make_unique<engine_session>(connection_);
    ASSERT_TRUE(engine_->connect(std::getenv("QR_HOME"))) << engine_->error();
    messages_.clear();
    set_message_hook([this](const std::string& text, long style) {
      messages_.push_back(text);
      return answer_ ? answer_(text, style) : wxID_OK;
    });
    frame_ = new wxFrame(nullptr, wxID_ANY, "Quorkeeper", wxDefaultPosition, wxSize(900, 500));
    frame_->Show();
  }
  void TearDown() override {
    set_message_hook(nullptr);
    if (frame_) frame_->Destroy();
    wx_session::pump_for(milliseconds(50));
  }

  // The index of the first device of the engine's list with one of these types; -1 when none.
  int device_of(std::initializer_list<int> types) const {
    for (int i = 0; i < engine_->devices.numdevices; ++i)
      for (int t : types)
        if (engine_->devices.devtype[i] == t) return i;
    return -1;
  }

  control::client connection_;
  std::unique_ptr<engine_session> engine_;
  wxFrame* frame_ = nullptr;
  std::vector<std::string> messages_;
  std::function<int(const std::string&, long)> answer_;
};

// Drives the Erase Disc dialog once it opens (with modal_watcher): Quick chosen or neither
// (a full erase), `before_start` run, Start pressed; once its button reads Ok, the final
// status is kept in `final_status` and the dialog may end.
inline std::function<bool(wxDialog&)> erase_to_end(bool quick, std::string& final_status,
                                                   std::function<void()> before_start = {}) {
  auto pressed = std::make_shared<bool>(false);
  return [=, &final_status](wxDialog& dialog) {
    auto* erase = dynamic_cast<erase_disc_dialog*>(&dialog);
    if (!erase) return true;
    if (!*pressed) {
      if (quick) erase->quick()->SetValue(true);
      if (before_start) before_start();
      erase->press();
      *pressed = true;
      return false;
    }
    if (erase->button()->GetLabel() != "Ok" || !erase->button()->IsEnabled()) return false;
    final_status = erase->status().ToStdString();
    return true;
  };
}

// The harness as root: the test's own hands at the writer, and the disc it held put back.
class DeviceWindowTest : public ServiceWindowTest {
 protected:
  void SetUp() override {
    ServiceWindowTest::SetUp();
    medium_ = file_text(writer_folder() + "/medium.txt");
  }
  void TearDown() override {
    ServiceWindowTest::TearDown();
    insert(medium_);
    // The service's list may have read the writer while a test had its tray open (an erase
    // reads the free space after its eject): it reads the devices again, the disc back in.
    _QR_DEVICES devices{};
    put_device_request(devices, refresh_all_devices, -1);
    connection_.GetDevices(devices);
  }

  // The writer's drive number (the service's library finds the drives as the test's does).
  static int writer_drive() {
    disc::ZOvEv& disc = own_disc();
    char letter[4] = {};
    for (int i = 0; i < disc.GetDriveCount(); ++i) {
      disc.GetDriveLetter(i, letter);
      if (letter[0] == 'E') return i;
    }
    return -1;
  }
  // Puts a disc described by `state` (medium.txt) into the writer and closes its tray; an
  // empty text empties the tray.
  static void insert(const std::string& state) {
    std::filesystem::remove(writer_folder() + "/medium.img");
    std::filesystem::remove(writer_folder() + "/medium.txt");
    if (!state.empty()) std::ofstream(writer_folder() + "/medium.txt") << state;
    disc::ZOvEv& disc = own_disc();
    if (disc.OpenDrive(writer_drive())) disc.Load();
  }
  static bool tray_open() {
    return file_text(writer_folder() + "/state.txt").find("tray_open=1") != std::string::npos;
  }
  std::string medium_;
};

}  // namespace qr::desktop::devices::testing
