#include "desktop/app/program_start.h"
#include "desktop/app/monitor_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "desktop/app/tests/desktop_fixture.h"
#include "platform/fs/special_folders.h"
#include "control/desktop_objects.h"
#include "platform/sync/event.h"
#include "platform/sync/object_folder.h"
#include "platform/sync/wait.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/user_object_name.h"

namespace qr::desktop {
namespace {

class ProgramStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    const std::string space = "qr-desktop-app-" + std::to_string(::getpid());
    ::setenv("QR_OBJECT_NAMESPACE", space.c_str(), 1);
    // The test's own objects stand for the service's (its presence event).
    ::setenv("QR_SERVICE_OBJECTS", sync::own_object_folder().c_str(), 1);
    out_ = root_.path() + "/started";
    program_file_ = root_.path() + "/monitor";
    std::ofstream(program_file_) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << out_ << ".tmp'\nmv '"
                                 << out_ << ".tmp' '" << out_ << "'\n";
    ::chmod(program_file_.c_str(), 0755);
  }
  void TearDown() override {
    ::unsetenv("QR_OBJECT_NAMESPACE");
    ::unsetenv("QR_SERVICE_OBJECTS");
    DesktopFixture::TearDown();
  }
  std::string wait_for_start() const {
    for (int i = 0; i < 500; ++i) {
      if (std::filesystem::exists(out_)) return read(out_);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }

  std::string out_, program_file_;
};

TEST_F(ProgramStartTest, StartsOnlyWhenNoCopyRuns) {
  EXPECT_EQ(StartProcessUnlessRunning("QrQrMonitor", program_file_, {"/Quiet", "a b"}),
            start_result::started);
  EXPECT_EQ(wait_for_start(), "/Quiet|a b|");

  std::filesystem::remove(out_);
  sync::semaphore running;
  ASSERT_TRUE(sync::succeeded(running.create(sync::per_user_name("QrQrMonitor"), 1, 1)));
  EXPECT_EQ(StartProcessUnlessRunning("QrQrMonitor", program_file_, {"/Quiet"}),
            start_result::already_running);
  // Another user's copy is not this user's.
  sync::semaphore others;
  ASSERT_TRUE(sync::succeeded(others.create(sync::per_user_name("Quorkeeper", 65534), 1, 1)));
  EXPECT_EQ(StartProcessUnlessRunning("Quorkeeper", program_file_, {}), start_result::started);
  EXPECT_EQ(wait_for_start(), "|");  // started, with no arguments
}

TEST_F(ProgramStartTest, RefusesWhatIsNotAnAbsoluteProgram) {
  EXPECT_EQ(StartProcessUnlessRunning("QrQrMonitor", "qrmonitor", {}), start_result::failed);
  EXPECT_EQ(StartProcessUnlessRunning("QrQrMonitor", root_.path() + "/none", {}),
            start_result::failed);
}

// The desktop's side of its tray: start it with "/Quiet" when it does not run, ask it to
// reconnect when it runs without the service, and wait for its readiness event, giving up at
// once when a tray that was seen running has ended.
TEST_F(ProgramStartTest, MonitorLinkStartsWakesAndWaitsForTheTray) {
  monitor_link link(program_file_);
  EXPECT_EQ(link.ensure_running(), monitor_start::started);
  EXPECT_EQ(wait_for_start(), "/Quiet|");
  // The started program ends without becoming ready: the wait gives up then.
  monitor_probe probe = monitor_probe::waiting;
  for (int i = 0; i < 500 && probe == monitor_probe::waiting; ++i) {
    probe = link.probe();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(probe, monitor_probe::ended);

  auto tray = std::make_unique<sync::semaphore>();
  ASSERT_TRUE(sync::succeeded(
      tray->create(sync::per_user_name(control::monitor_instance_name), 1, 1)));
  // The tray runs, the service's presence event is gone: the tray is asked to reconnect.
  sync::event request;
  ASSERT_TRUE(sync::succeeded(request.create(
      sync::per_user_name(control::reconnect_event_name), sync::reset_mode::automatic, false)));
  EXPECT_EQ(link.ensure_running(), monitor_start::reconnect);
  EXPECT_EQ(sync::wait_one(request, 0), sync::wait_object_0);
  {
    sync::event service;
    ASSERT_TRUE(sync::succeeded(
        service.create(control::service_started_event_name, sync::reset_mode::manual, false)));
    EXPECT_EQ(link.ensure_running(), monitor_start::running);
    EXPECT_NE(sync::wait_one(request, 0), sync::wait_object_0);  // no request this time
  }
  EXPECT_EQ(link.probe(), monitor_probe::waiting);
  {
    sync::event ready;
    ASSERT_TRUE(sync::succeeded(ready.create(sync::per_user_name(control::ctrl_init_event_name),
                                             sync::reset_mode::manual, false)));
    EXPECT_EQ(link.probe(), monitor_probe::ready);
    EXPECT_TRUE(monitor_ready());
  }
  tray.reset();  // the tray ends without becoming ready again
  EXPECT_EQ(link.probe(), monitor_probe::ended);
  EXPECT_FALSE(monitor_ready());
}

TEST(SiblingProgram, LiesBesideTheRunningProgram) {
  const std::string self = fs::program_file_host();
  EXPECT_EQ(sibling_program("qrmonitor"), self.substr(0, self.rfind('/')) + "/qrmonitor");
}

}  // namespace
}  // namespace qr::desktop
