// The job-end watcher against the engine's named objects as this test makes them: it waits
// while they do not exist, reports every counted end, also ends whose event was reset and set
// again between two looks, and keeps working without the event.
#include "desktop/restore/job_end_watcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

#include "engine/engine_codes.h"
#include "engine/job_state.h"

namespace qr::desktop {
namespace {

using std::chrono::seconds;

class JobEndWatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string space = "jew-" + std::to_string(::getpid()) + "-" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ::setenv("QR_OBJECT_NAMESPACE", space.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("QR_OBJECT_NAMESPACE"); }

  void make_state() {
    ASSERT_TRUE(
        sync::succeeded(state_.create(engine::job_state_mapping_name, sizeof(engine::job_state))));
  }
  void make_event() {
    ASSERT_TRUE(sync::succeeded(
        ended_.create(engine::job_ended_event_name, sync::reset_mode::manual, false)));
  }
  // A job end as the engine signals it: the count, then the event.
  void end_job() {
    if (state_.valid())
      engine::atomic_flag_of(static_cast<engine::job_state*>(state_.data())->JobsEnded)
          .fetch_add(1);
    if (ended_.valid()) ended_.set();
  }
  void on_ended() {
    std::lock_guard hold(lock_);
    ++reports_;
    changed_.notify_all();
  }
  bool reports_reach(int count) {
    std::unique_lock hold(lock_);
    return changed_.wait_for(hold, seconds(20), [&] { return reports_ >= count; });
  }
  int reports() {
    std::lock_guard hold(lock_);
    return reports_;
  }

  sync::file_mapping state_;
  sync::event ended_;
  std::mutex lock_;
  std::condition_variable changed_;
  int reports_ = 0;
};

TEST_F(JobEndWatcher, WaitsForTheObjectsAndReportsEveryCountedEnd) {
  job_end_watcher watcher([this] { on_ended(); }, 20);
  usleep(100'000);  // the watcher looks for objects that are not there yet
  make_state();
  make_event();
  usleep(100'000);
  EXPECT_EQ(reports(), 0) << "nothing has ended yet";
  end_job();
  ASSERT_TRUE(reports_reach(1));
  // The next job resets and sets the event again before the watcher looks.
  ended_.reset();
  end_job();
  ASSERT_TRUE(reports_reach(2));
}

TEST_F(JobEndWatcher, ACounterAloneIsEnough) {
  make_state();
  job_end_watcher watcher([this] { on_ended(); }, 20);
  usleep(100'000);
  end_job();
  ASSERT_TRUE(reports_reach(1));
}

TEST_F(JobEndWatcher, AnEventAloneReportsEachTimeItIsSet) {
  make_event();
  job_end_watcher watcher([this] { on_ended(); }, 20);
  usleep(100'000);
  end_job();
  ASSERT_TRUE(reports_reach(1));
  ended_.reset();
  usleep(100'000);
  end_job();
  ASSERT_TRUE(reports_reach(2));
}

// With the poll longer than any test, an end is told by the event alone: also when the event
// was still set from the job before as the watcher started, so that it had to look again
// after seeing it set.
TEST_F(JobEndWatcher, TheEventTellsAnEndWithoutThePoll) {
  make_state();
  make_event();
  ended_.set();  // the job before this watcher ended
  job_end_watcher watcher([this] { on_ended(); }, 24 * 60 * 60 * 1000);
  usleep(100'000);  // the watcher has seen the event set
  ended_.reset();   // the next job starts
  usleep(100'000);
  end_job();
  ASSERT_TRUE(reports_reach(1));
  ended_.reset();
  end_job();
  ASSERT_TRUE(reports_reach(2));
}

}  // namespace
}  // namespace qr::desktop
