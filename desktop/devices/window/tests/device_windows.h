#pragma once
// What the device window tests share: the harness's service through the program's engine
// session, the emulated CD/DVD writer's folder (E:) and its drive number in this process's disc
// library, a recorder for message boxes, and a way to act on a modal dialog once it is open.

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/frame.h>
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
#include "desktop/app/engine_session.h"
#include "desktop/devices/desktop_disc.h"
#include "desktop/devices/window/device_message.h"
#include "desktop/harness/gui_probe.h"
#include "desktop/harness/wx_test_environment.h"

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

class DeviceWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gui_test::wx_test_environment::ready());
    ASSERT_TRUE(connection_.connect()) << "no bus";
    engine_ = std::make_unique<engine_session>(connection_);
    ASSERT_TRUE(engine_->connect(std::getenv("QR_HOME"))) << engine_->error();
    medium_ = file_text(writer_folder() + "/medium.txt");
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
    insert(medium_);
  }

  // The writer's drive number in this process's disc library.
  static int writer_drive() {
    disc::ZOvEv& disc = desktop_disc();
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
    disc::ZOvEv& disc = desktop_disc();
    if (disc.OpenDrive(writer_drive())) disc.Load();
  }
  static bool tray_open() {
    return file_text(writer_folder() + "/state.txt").find("tray_open=1") != std::string::npos;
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
  std::string medium_;
};

}  // namespace qr::desktop::devices::testing
