// The device view's Erase Disc as a member uses it on an installed system: the test runs as
// the member harness's member, the writer's folder is root's alone (as a writer's node is),
// and the service opens the writer. The erase of a disc she may erase goes through the
// service, quick or full, ends with an empty disc ejected, and the row shows the new free
// space. (When the desktop drove the disc library in its own process, the member's Erase Disc
// could not open the writer.) A disc written by another holds nothing of hers: the service
// refuses its erase, the dialog says why, and the disc stays written. The member's hand at
// the writer (a disc put in) is the harness's root hand; what the erase did is read from the
// service.

#include <unistd.h>

#include "desktop/devices/window/tests/device_windows.h"
#include "desktop/harness/member_hand.h"

namespace qr::desktop::devices::testing {
namespace {

class MemberErase : public ServiceWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("QR_HARNESS_MEMBER"), nullptr) << "the member harness's test";
    ASSERT_NE(::geteuid(), 0u) << "runs as the member";
    ServiceWindowTest::SetUp();
  }

  // A disc method's answer as the service gives it to the member (-1 when it failed).
  int ask(control::hresult (control::client::*call)(int32_t&)) {
    int32_t result = 0;
    return (connection_.*call)(result) == control::s_ok ? result : -1;
  }
  // The writer's index in the device list, with the disc the hand put in at `request` and its
  // drive opened through the service; -1 when either failed.
  int writer_with(const std::string& request) {
    const int writer = device_of({device_cd, device_dvd, device_cd_dvd});
    int32_t opened = 0;
    if (writer < 0 || !gui_test::ask_member_hand(request) ||
        connection_.CdOpenDrive(engine_->devices.id[writer], opened) != control::s_ok ||
        opened != 1)
      return -1;
    return writer;
  }
};

TEST_F(MemberErase, QuickAndFullEraseGoThroughTheService) {
  for (const bool quick : {true, false}) {
    SCOPED_TRACE(quick ? "quick" : "full");
    messages_.clear();
    const int writer = writer_with("blankdisc");
    ASSERT_GE(writer, 0) << "the harness's CD/DVD writer with a blank disc: "
                         << connection_.last_error();
    ASSERT_EQ(ask(&control::client::CdIsDiscEmpty), 1) << "a blank disc is in";

    view_maker views(*engine_, connection_);
    device_view* view = views.make(frame_);
    std::string final_status;
    modal_watcher watcher(erase_to_end(quick, final_status), wxID_OK);
    view->erase(writer);
    EXPECT_EQ(final_status, "Erase complete");
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_EQ(view->list()->GetItemText(writer, 2), view->list()->GetItemText(writer, 3));
    // Ejected at the end; back in, the disc is empty.
    EXPECT_EQ(ask(&control::client::CdIsMediaLoaded), 0);
    EXPECT_EQ(connection_.CdLoad(), control::s_ok) << connection_.last_error();
    EXPECT_EQ(ask(&control::client::CdIsDiscEmpty), 1);
    view->Destroy();
  }
}

TEST_F(MemberErase, ADiscAnotherWroteIsNotHersToErase) {
  const int writer = writer_with("disc");
  ASSERT_GE(writer, 0) << "the harness's CD/DVD writer with a written disc: "
                       << connection_.last_error();
  ASSERT_EQ(ask(&control::client::CdIsDiscEmpty), 0) << "a written disc is in";

  view_maker views(*engine_, connection_);
  device_view* view = views.make(frame_);
  std::string final_status;
  modal_watcher watcher(erase_to_end(false, final_status), wxID_OK);
  view->erase(writer);
  ASSERT_EQ(messages_.size(), 1u) << "the refusal was not told";
  EXPECT_NE(messages_.front().find("The disc could not be erased"), std::string::npos)
      << messages_.front();
  EXPECT_NE(messages_.front().find("only an operator or an administrator may erase"),
            std::string::npos)
      << messages_.front();
  EXPECT_EQ(ask(&control::client::CdIsDiscEmpty), 0) << "the disc was erased";
  view->Destroy();
}

}  // namespace
}  // namespace qr::desktop::devices::testing
