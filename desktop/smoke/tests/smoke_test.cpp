// The harness end to end: the smoke program's frame appears on the harness's display, its
// icon docks into the tray host, a simulated click reaches a tree control, and the program
// ends cleanly (in a sanitizer build, with no leak of ours).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <wx/uiaction.h>

#include "desktop/harness/gui_probe.h"
#include "desktop/harness/wx_session.h"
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

// wx inside the test process, for a window driven through wxUIActionSimulator.
class InProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wx_ = new gui_test::wx_session();
    ASSERT_TRUE(wx_->started());
  }
  static void TearDownTestSuite() { delete wx_; }
  template <class Test>
  static bool pump_until(Test done) {
    return gui_test::wx_session::pump_until(done);
  }
  static void pump_for(milliseconds time) { gui_test::wx_session::pump_for(time); }
  static inline gui_test::wx_session* wx_ = nullptr;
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
