// The job-end watcher against the engine's named objects as this test makes them: it waits
// while they do not exist, reports every counted end, also ends whose event was reset and set
// again between two looks, and keeps working without the event.
#include "desktop/restore/job_end_watcher.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

#include "engine/engine_codes.h"
#include "engine/job_state.h"
#include "platform/sync/object_folder.h"

namespace qr::desktop {
namespace {

using std::chrono::seconds;

class JobEndWatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string space = "jew-" + std::to_string(::getpid()) + "-" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ::setenv("QR_OBJECT_NAMESPACE", space.c_str(), 1);
    // The test's own objects stand for the service's.
    ::setenv("QR_SERVICE_OBJECTS", sync::own_object_folder().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QR_OBJECT_NAMESPACE");
    ::unsetenv("QR_SERVICE_OBJECTS");
  }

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

// A stand-in for the service in a process of its own, forked before any thread of the test's
// runs: at its notes it makes the engine's objects ('s'), ends a job ('e') and ends ('q'),
// each acknowledged.
class service_process {
 public:
  service_process() {
    if (::pipe(to_) != 0 || ::pipe(from_) != 0) return;
    pid_ = ::fork();
    if (pid_ != 0) return;
    sync::file_mapping state;
    sync::event ended;
    for (char note = 0; ::read(to_[0], &note, 1) == 1 && note != 'q';) {
      if (note == 's') {
        state.create(engine::job_state_mapping_name, sizeof(engine::job_state));
        ended.create(engine::job_ended_event_name, sync::reset_mode::manual, false);
      } else if (note == 'e') {
        ended.reset();
        engine::atomic_flag_of(static_cast<engine::job_state*>(state.data())->JobsEnded)
            .fetch_add(1);
        ended.set();
      }
      (void)!::write(from_[1], &note, 1);
    }
    state.close();  // let go of, as the service does when it stops
    ended.close();
    ::_exit(0);
  }
  ~service_process() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Sends the note; true once it was done.
  bool ask(char note) {
    char done = 0;
    return ::write(to_[1], &note, 1) == 1 && ::read(from_[0], &done, 1) == 1 && done == note;
  }
  void stop() {
    const char note = 'q';
    (void)!::write(to_[1], &note, 1);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  int to_[2] = {-1, -1}, from_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// A service that stops lets go of its objects, and the one that starts next makes new ones:
// the watcher drops those it had and reports the new one's ends, also one that came before
// it looked again.
TEST_F(JobEndWatcher, FollowsTheObjectsOfTheNextService) {
  service_process first, next;
  ASSERT_TRUE(first.ask('s'));
  job_end_watcher watcher([this] { on_ended(); }, 20);
  usleep(100'000);
  ASSERT_TRUE(first.ask('e'));
  ASSERT_TRUE(reports_reach(1));
  first.stop();
  ASSERT_TRUE(next.ask('s'));
  ASSERT_TRUE(next.ask('e'));
  ASSERT_TRUE(reports_reach(2));
  ASSERT_TRUE(next.ask('e'));
  ASSERT_TRUE(reports_reach(3));
}

}  // namespace
}  // namespace qr::desktop
