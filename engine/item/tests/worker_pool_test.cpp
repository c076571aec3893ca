// A worker pool whose jobs name lanes: a free thread takes the oldest job of a lane no other
// thread runs, yet still takes a job of a busy lane rather than idle.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/item/worker_pool.h"

namespace qr::engine::testing {
namespace {

// A job of a lane that records when it starts, and may hold its thread until it is let go by name.
struct lane_job {
  std::string name;
  const void* lane_key = nullptr;
  bool hold = false;
  const void* lane() const { return lane_key; }
};

class started_log {
 public:
  void run(lane_job& job) {
    std::unique_lock guard(lock_);
    started_.push_back(job.name);
    changed_.notify_all();
    changed_.wait(guard, [&] { return !job.hold || released_.contains(job.name); });
  }
  void wait_for(size_t count) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return started_.size() >= count; });
  }
  void release(const std::string& name) {
    std::lock_guard guard(lock_);
    released_.insert(name);
    changed_.notify_all();
  }
  std::vector<std::string> started() {
    std::lock_guard guard(lock_);
    return started_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> started_;
  std::set<std::string> released_;
};

TEST(WorkerPoolLanes, AFreeThreadPrefersALaneNoOtherRunsAndNeverIdles) {
  const int folder_a = 1, folder_b = 2, folder_x = 3;
  started_log log;
  {
    worker_pool<lane_job> pool(2, [&](lane_job& job) { log.run(job); });
    pool.submit(std::make_shared<lane_job>(lane_job{"a1", &folder_a, true}));
    pool.submit(std::make_shared<lane_job>(lane_job{"x1", &folder_x, true}));
    log.wait_for(2);
    // Both threads are busy, so both jobs are queued before either thread looks again: the
    // later job, of the lane no thread runs, goes first.
    pool.submit(std::make_shared<lane_job>(lane_job{"a2", &folder_a, false}), false);
    pool.submit(std::make_shared<lane_job>(lane_job{"b1", &folder_b, false}), false);
    log.release("x1");
    // With only the busy lane's job left, the free thread takes it while a1 still runs.
    log.wait_for(4);
    const std::vector<std::string> started = log.started();
    EXPECT_EQ(std::vector<std::string>(started.begin() + 2, started.end()),
              (std::vector<std::string>{"b1", "a2"}));
    log.release("a1");
  }
}

TEST(WorkerPoolLanes, JobsWithoutALaneRunOldestFirst) {
  started_log log;
  {
    worker_pool<lane_job> pool(1, [&](lane_job& job) { log.run(job); });
    for (const char* name : {"x", "y", "z"})
      pool.submit(std::make_shared<lane_job>(lane_job{name, nullptr, false}), false);
    pool.wake();
    log.wait_for(3);
  }
  EXPECT_EQ(log.started(), (std::vector<std::string>{"x", "y", "z"}));
}

TEST(WorkerPoolLanes, OneWakeSetsEverySleepingThreadGoingOnABatch) {
  // wake() releases one thread; the others are woken by the threads before them. Each job
  // holds its thread, so all three start only when all three threads were woken.
  started_log log;
  {
    worker_pool<lane_job> pool(3, [&](lane_job& job) { log.run(job); });
    for (const char* name : {"p", "q", "r"})
      pool.submit(std::make_shared<lane_job>(lane_job{name, nullptr, true}), false);
    pool.wake();
    log.wait_for(3);
    for (const char* name : {"p", "q", "r"}) log.release(name);
  }
  std::vector<std::string> started = log.started();
  std::sort(started.begin(), started.end());
  EXPECT_EQ(started, (std::vector<std::string>{"p", "q", "r"}));
}

}  // namespace
}  // namespace qr::engine::testing
