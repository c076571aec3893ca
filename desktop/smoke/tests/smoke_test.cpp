// The harness end to end: the smoke program's frame appears on the harness's display, its
// icon docks into the tray host, a simulated click reaches a tree control, and the program
// ends cleanly (in a sanitizer build, with no leak of ours).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/uiaction.h>

#include "desktop/harness/gui_probe.h"
#include "desktop/smoke/smoke_frame.h"

namespace qr::desktop {
namespace {

using std::chrono::milliseconds;

TEST(Smoke, FrameAndTrayIconAppearUnderTheHarness) {
  const size_t icons_before = gui_test::tray_icons().size();
  const pid_t program = ::fork();
  if (program == 0) {
    char* argv[] = {const_cast<char*>(QR_SMOKE_PROGRAM), nullptr};
    ::execv(QR_SMOKE_PROGRAM, argv);
    ::_exit(127);
  }
  ASSERT_GT(program, 0);
  EXPECT_FALSE(gui_test::find_windows(std::string("^") + smoke_title + "$").empty());
  EXPECT_TRUE(gui_test::wait_for_tray_icons(icons_before));
  ::kill(program, SIGTERM);
  int status = -1;
  ASSERT_EQ(::waitpid(program, &status, 0), program);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(gui_test::tray_icons().size(), icons_before);
}

// wx inside the test process, for tests that drive a window through wxUIActionSimulator.
class InProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "smoke_tests";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp());
    ASSERT_TRUE(wxEntryStart(argc, argv));
    ASSERT_TRUE(wxTheApp->CallOnInit());
  }
  static void TearDownTestSuite() {
    wxTheApp->OnExit();
    wxEntryCleanup();
  }
  // Runs the event loop until `done` holds or two seconds have passed.
  template <class Test>
  static bool pump_until(Test done) {
    for (int i = 0; i < 200; ++i) {
      wxTheApp->Yield(true);
      if (done()) return true;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
  }
  static void pump_for(milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
      wxTheApp->Yield(true);
      std::this_thread::sleep_for(milliseconds(10));
    }
  }
};

TEST_F(InProcess, ASimulatedClickSelectsTheTreeItemUnderIt) {
  auto* frame = new smoke_frame();
  frame->Show();
  frame->Raise();
  ASSERT_TRUE(pump_until([&] { return frame->IsShownOnScreen(); }));
  wxTreeCtrl* tree = frame->tree();
  const wxTreeItemId target = frame->item(3);
  EXPECT_EQ(tree->GetItemState(target), 3);
  tree->UnselectAll();
  wxRect box;
  ASSERT_TRUE(pump_until([&] { return tree->GetBoundingRect(target, box, true); }));

  wxUIActionSimulator simulator;
  simulator.MouseMove(
      tree->ClientToScreen(box.GetPosition() + wxPoint(box.width / 2, box.height / 2)));
  pump_for(milliseconds(100));
  simulator.MouseClick();
  EXPECT_TRUE(pump_until([&] { return tree->GetSelection() == target; }));
  EXPECT_TRUE(frame->tray_icon_shown());
  frame->Destroy();
  pump_for(milliseconds(100));
}

}  // namespace
}  // namespace qr::desktop
