#pragma once
// wx inside a window test's own process, for tests that build a window and drive it through
// wxUIActionSimulator or its command events: the toolkit starts with the object and ends with
// it, and the loop is run in small turns while a test waits for what it expects.
//
//   qr::gui_test::wx_session wx;
//   ASSERT_TRUE(wx.started());
//   ... build the window, act ...
//   EXPECT_TRUE(wx.pump_until([&] { return tree->GetSelection() == item; }));

#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <thread>

#include "desktop/harness/patience.h"

namespace qr::gui_test {

class wx_session {
 public:
  wx_session() {
    static int argc = 1;
    static char name[] = "gui_test";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp());
    started_ = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
  }
  ~wx_session() {
    if (!started_) return;
    wxTheApp->OnExit();
    wxEntryCleanup();
  }
  wx_session(const wx_session&) = delete;
  wx_session& operator=(const wx_session&) = delete;

  bool started() const { return started_; }

  // Runs the event loop until `done` holds or `patience` has passed.
  template <class Test>
  static bool pump_until(Test done, std::chrono::milliseconds patience = event_patience) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (true) {
      wxTheApp->Yield(true);
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Runs the event loop for `time`.
  static void pump_for(std::chrono::milliseconds time) {
    pump_until([] { return false; }, time);
  }

 private:
  bool started_ = false;
};

}  // namespace qr::gui_test
