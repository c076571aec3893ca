#include "foundation/side_by_side.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/security/thread_identity.h"

namespace qr {
namespace {

const size_t cores = std::max(1u, std::thread::hardware_concurrency());

// Runs every step, counting how often each ran.
std::vector<int> run_counted(size_t count, size_t least_per_thread) {
  std::vector<std::atomic<int>> runs(count);
  run_side_by_side(
      count, [&](size_t at) { runs[at].fetch_add(1, std::memory_order_relaxed); },
      least_per_thread);
  std::vector<int> out;
  for (const auto& r : runs) out.push_back(r.load());
  return out;
}

bool each_ran_once(const std::vector<int>& runs) {
  for (int r : runs)
    if (r != 1) return false;
  return true;
}

TEST(SideBySide, EveryStepRunsExactlyOnceCallAfterCall) {
  struct row {
    size_t count;
    size_t least_per_thread;
  };
  const row rows[] = {{0, 32},  {1, 32},   {31, 32},   {32, 32},    {33, 32},
                      {64, 32}, {1000, 1}, {1000, 32}, {100000, 1}, {100000, 32},
                      {7, 0},   {2, 1},    {3, 1}};
  for (int pass = 0; pass < 3; ++pass)
    for (const row& r : rows) {
      const std::vector<int> runs = run_counted(r.count, r.least_per_thread);
      EXPECT_EQ(runs.size(), r.count);
      EXPECT_TRUE(each_ran_once(runs)) << r.count << " steps, " << r.least_per_thread
                                       << " a thread, pass " << pass;
    }
}

TEST(SideBySide, CallsFromSeveralThreadsEachGetAllTheirSteps) {
  std::atomic<int> bad{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([&, t] {
      for (int call = 0; call < 50; ++call)
        if (!each_ran_once(run_counted(200 + size_t(t) * 37 + size_t(call), 1))) ++bad;
    });
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(SideBySide, CallFromInsideAStepCompletes) {
  std::vector<std::atomic<int>> runs(200 * 100);
  run_side_by_side(
      200,
      [&](size_t outer) {
        run_side_by_side(
            100, [&](size_t inner) { runs[outer * 100 + inner].fetch_add(1); }, 1);
      },
      1);
  for (const auto& r : runs) ASSERT_EQ(r.load(), 1);
}

TEST(SideBySide, StepThatThrowsOnTheCallerEndsTheCall) {
  const std::thread::id caller = std::this_thread::get_id();
  // Helpers wait in their steps until the caller threw, so that the caller gets a step.
  std::mutex mutex;
  std::condition_variable changed;
  bool thrown = false;
  std::atomic<int> ran{0};
  EXPECT_THROW(run_side_by_side(
                   1000,
                   [&](size_t) {
                     ++ran;
                     std::unique_lock<std::mutex> lock(mutex);
                     if (std::this_thread::get_id() == caller) {
                       thrown = true;
                       changed.notify_all();
                       throw std::runtime_error("step failed");
                     }
                     changed.wait(lock, [&] { return thrown; });
                   },
                   1),
               std::runtime_error);
  EXPECT_GE(ran.load(), 1);
  EXPECT_TRUE(each_ran_once(run_counted(1000, 1)));  // the crew serves the next call
}

// What one call saw: the thread and effective user of each step. Each thread's first step
// waits until `threads` threads have a step in hand, so a call that wants that many threads
// runs steps on each of them, the kept helpers as well as the calling thread.
struct call_record {
  std::set<pid_t> threads;
  std::set<uid_t> users;
};

call_record run_on_every_thread(size_t threads) {
  std::mutex mutex;
  std::condition_variable arrived;
  call_record seen;
  run_side_by_side(
      threads * 8,
      [&](size_t) {
        std::unique_lock<std::mutex> lock(mutex);
        seen.users.insert(::geteuid());
        if (seen.threads.insert(::gettid()).second) {
          arrived.notify_all();
          arrived.wait(lock, [&] { return seen.threads.size() >= threads; });
        }
      },
      1);
  return seen;
}

TEST(SideBySide, HelpersAreKeptFromOneCallToTheNext) {
  if (cores < 2) GTEST_SKIP() << "one core: every call runs inline";
  std::set<pid_t> all;
  std::thread caller([&] {
    for (int call = 0; call < 3; ++call) {
      const call_record seen = run_on_every_thread(cores);
      EXPECT_EQ(seen.threads.size(), cores);
      all.insert(seen.threads.begin(), seen.threads.end());
    }
  });
  caller.join();
  // Fresh helpers a call would show as new thread ids (Linux does not reuse them soon).
  EXPECT_EQ(all.size(), cores);
}

TEST(SideBySide, HelpersRunStepsWithTheCallersIdentity) {
  if (::geteuid() != 0) GTEST_SKIP() << "taking another identity needs root";
  if (cores < 2) GTEST_SKIP() << "one core: every call runs inline";
  std::thread caller([] {
    EXPECT_EQ(run_on_every_thread(cores).users, std::set<uid_t>{0});
    ASSERT_EQ(sec::take_identity(sec::identity{65534, 65534, {}}), sec::result::ok);
    EXPECT_EQ(run_on_every_thread(cores).users, std::set<uid_t>{65534});
    ASSERT_EQ(sec::give_back_identity(), sec::result::ok);
    EXPECT_EQ(run_on_every_thread(cores).users, std::set<uid_t>{0});
  });
  caller.join();
}

int threads_of_process() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

TEST(SideBySide, ThreadThatEndsJoinsItsHelpers) {
  if (cores < 2) GTEST_SKIP() << "one core: no helpers";
  const int before = threads_of_process();
  std::thread caller([] { EXPECT_EQ(run_on_every_thread(cores).threads.size(), cores); });
  caller.join();
  // A joined thread leaves the kernel's list a moment after it is joined: wait for it to.
  while (threads_of_process() != before) std::this_thread::yield();
}

TEST(SideBySide, ChildOfForkCompletesItsCalls) {
  if (cores < 2) GTEST_SKIP() << "one core: no helpers";
  run_on_every_thread(cores);  // this thread's crew has its helpers
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool ok = run_on_every_thread(2).threads.size() >= 2 &&
                    each_ran_once(run_counted(5000, 1));
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(each_ran_once(run_counted(5000, 1)));  // the parent's crew is untouched
}

}  // namespace
}  // namespace qr
