#include "desktop/app/program_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "desktop/app/tests/desktop_fixture.h"
#include "platform/fs/special_folders.h"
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
    out_ = root_.path() + "/started";
    program_file_ = root_.path() + "/monitor";
    std::ofstream(program_file_) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << out_ << ".tmp'\nmv '"
                                 << out_ << ".tmp' '" << out_ << "'\n";
    ::chmod(program_file_.c_str(), 0755);
  }
  void TearDown() override {
    ::unsetenv("QR_OBJECT_NAMESPACE");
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

TEST(SiblingProgram, LiesBesideTheRunningProgram) {
  const std::string self = fs::program_file_host();
  EXPECT_EQ(sibling_program("qrmonitor"), self.substr(0, self.rfind('/')) + "/qrmonitor");
}

}  // namespace
}  // namespace qr::desktop
