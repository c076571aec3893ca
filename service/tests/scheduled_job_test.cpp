// A scheduled job from end to end with the real engine: the scheduler's runner starts it
// through the control object as the owner of the schedule's script.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "engine/tests/engine_fixture.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/registry/tests/temp_folder.h"
#include "scheduler/engine_control.h"
#include "service/tests/member_groups.h"
#include "scheduler/qrplanner.h"
#include "scheduler/schedule_registration.h"
#include "platform/sync/wait.h"
#include "service/control_object.h"

namespace qr::host {
namespace {

constexpr uint32_t patience_ms = 60000;

std::string windows_path(const std::string& host) {
  std::u16string w;
  EXPECT_EQ(fs::to_windows_path(host, w), fs::result::ok) << host;
  return fs::to_utf8(w);
}

// The control object, telling the test when the runner has started a job.
class watched_control : public control_object {
 public:
  watched_control() : control_object(nullptr) {
    started.create("", sync::reset_mode::manual, false);
  }
  planner::engine_control calls() {
    planner::engine_control c = scheduler_calls();
    c.JobStart = [this](const sec::identity& owner, _QR_JOBINFO& order) {
      const int rc = JobStart(owner, order);
      started.set();
      return rc;
    };
    return c;
  }
  sync::event started;
};

class ScheduledJob : public engine::testing::engine_test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "running a job as another user needs root";
    // The system's groups as this test needs them, with the script's owner a member, whatever
    // the machine's own group database holds: this process sees a copy of its own.
    ASSERT_TRUE(groups_.write());
    ASSERT_TRUE(groups_.enter());
    engine_test::SetUp();
    ASSERT_TRUE(sync::succeeded(started_.create("hevQrStarted", sync::reset_mode::manual, false)));
    ASSERT_TRUE(sync::succeeded(stopped_.create("hevQrStopped", sync::reset_mode::manual, false)));
    const std::string data = engine::testing::program_folder() + "/Data";
    std::filesystem::create_directories(data);
    ASSERT_EQ(planner::OpenSchTable(windows_path(data).c_str()), 0);
  }
  void TearDown() override {
    planner::EndScheduler();
    planner::m_pEngine = nullptr;
    planner::CloseSchTable();
    engine_test::TearDown();
  }
  member_groups groups_;
  sync::event started_, stopped_;
  // They outlive the scheduler's threads, which TearDown ends.
  watched_control control_;
  planner::engine_control calls_;
};

TEST_F(ScheduledJob, RunsAsTheUserWhoRegisteredIt) {
  const std::string saved = engine::testing::program_folder() + "/saved-job.xml";
  qr::testing::temp_folder out;
  ::chmod(out.path().c_str(), 0777);
  std::ofstream(saved) << "<?xml version=\"1.0\"?>\r\n<dataset><bkpscript operation=\"backup\" "
                          "name=\"set\"/><custom before=\"touch " << out.path()
                       << "/uid-$(id -u)\"/><writedevice>disk://C:\\dev\\null\\set.qk7"
                          "</writedevice></dataset>\r\n";
  ASSERT_EQ(::chown(saved.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(saved.c_str(), 0600), 0);
  char key[10] = "5f3a3300";
  {
    // As the service registers a request of the script's owner.
    planner::schedule_registration registration{65534, {}, ""};
    std::string why;
    const int fd = planner::open_schedule_script(windows_path(saved), registration.script, why);
    ASSERT_GE(fd, 0) << why;
    ::close(fd);
    const planner::registering as_owner(registration);
    ASSERT_EQ(planner::AddDailyRecord("nightly", int64_t(::time(nullptr)) + 3600, key, 1,
                                      windows_path(saved).c_str(), 0, 0),
              1);
  }
  int run_now = 6;
  ASSERT_EQ(planner::UpdateScheduleStatus(key, run_now), 1);

  calls_ = control_.calls();
  planner::m_pEngine = &calls_;
  ASSERT_EQ(planner::StartScheduler(nullptr), 1);
  ASSERT_EQ(sync::wait_one(control_.started, patience_ms), sync::wait_object_0);
  wait_for_jobs();

  // The job ran as the schedule's user (its command did); its log is the service's.
  struct stat made {};
  ASSERT_EQ(::stat((out.path() + "/uid-65534").c_str(), &made), 0)
      << engine::testing::file_text(last_log_path());
  EXPECT_EQ(made.st_uid, 65534u);
  struct stat log {};
  ASSERT_EQ(::stat(last_log_path().c_str(), &log), 0);
  EXPECT_EQ(log.st_uid, 0u);
  // The run copy is gone; the saved script stays.
  EXPECT_TRUE(std::filesystem::is_empty(engine::testing::program_folder() + "/runs"));
  EXPECT_TRUE(std::filesystem::exists(saved));
}

}  // namespace
}  // namespace qr::host
