// Events, semaphores, mutexes and waits within one process.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/sync/event.h"
#include "platform/sync/mutex.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/tests/blocked_thread.h"
#include "platform/sync/wait.h"

namespace qr::sync {
namespace {

constexpr uint32_t guard_ms = 30000;  // a hang guard, never expected to pass

TEST(Event, ManualSetReleasesEveryBlockedWaiterEvenWhenResetAtOnce) {
  event ev;
  ASSERT_EQ(ev.create("", reset_mode::manual, false), status::ok);
  constexpr int waiters = 4;
  std::vector<test::announced_thread> ids(waiters);
  std::vector<uint32_t> results(waiters, 0xDEAD);
  std::vector<std::thread> threads;
  for (int i = 0; i < waiters; ++i) {
    threads.emplace_back([&, i] {
      ids[i].announce();
      results[i] = wait_one(ev, guard_ms);
    });
  }
  for (auto& id : ids) id.wait_blocked();
  ev.set();
  ev.reset();
  for (auto& t : threads) t.join();
  for (uint32_t r : results) EXPECT_EQ(r, wait_object_0);
  EXPECT_EQ(wait_one(ev, 0), wait_timeout);  // the reset holds for later waiters
}

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
  event ev;
  ASSERT_EQ(ev.create("", reset_mode::automatic, true), status::ok);
  EXPECT_EQ(wait_one(ev, 0), wait_object_0);
  EXPECT_EQ(wait_one(ev, 0), wait_timeout);  // the release reset it

  std::atomic<int> released{0};
  test::announced_thread a, b;
  std::thread ta([&] {
    a.announce();
    if (wait_one(ev, guard_ms) == wait_object_0) ++released;
  });
  std::thread tb([&] {
    b.announce();
    if (wait_one(ev, guard_ms) == wait_object_0) ++released;
  });
  a.wait_blocked();
  b.wait_blocked();
  ev.set();
  while (released.load() == 0) std::this_thread::yield();
  EXPECT_EQ(wait_one(ev, 0), wait_timeout);  // the one set was taken by one waiter
  ev.set();
  ta.join();
  tb.join();
  EXPECT_EQ(released.load(), 2);
}

TEST(Event, ManualEventStaysSetUntilReset) {
  event ev;
  ASSERT_EQ(ev.create("", reset_mode::manual, true), status::ok);
  EXPECT_EQ(wait_one(ev, 0), wait_object_0);
  EXPECT_EQ(wait_one(ev, 10), wait_object_0);
  ev.reset();
  EXPECT_EQ(wait_one(ev, 10), wait_timeout);
}

TEST(Semaphore, CountsUpToItsMaximum) {
  semaphore sem;
  EXPECT_EQ(sem.create("", 1, 0), status::invalid_argument);
  EXPECT_EQ(sem.create("", 3, 2), status::invalid_argument);
  ASSERT_EQ(sem.create("", 1, 2), status::ok);
  int32_t previous = -1;
  EXPECT_EQ(sem.release(1, &previous), status::ok);
  EXPECT_EQ(previous, 1);
  EXPECT_EQ(sem.release(1), status::too_many_posts);  // count stays at 2
  EXPECT_EQ(sem.release(0), status::invalid_argument);
  EXPECT_EQ(wait_one(sem, 0), wait_object_0);
  EXPECT_EQ(wait_one(sem, 0), wait_object_0);
  EXPECT_EQ(wait_one(sem, 0), wait_timeout);
}

TEST(Semaphore, ReleaseWakesABlockedWaiter) {
  semaphore sem;
  ASSERT_EQ(sem.create("", 0, 1), status::ok);
  test::announced_thread id;
  uint32_t result = 0xDEAD;
  std::thread t([&] {
    id.announce();
    result = wait_one(sem, guard_ms);
  });
  id.wait_blocked();
  sem.release(1);
  t.join();
  EXPECT_EQ(result, wait_object_0);
}

TEST(Mutex, IsRecursiveAndOwnedByOneThread) {
  mutex m;
  ASSERT_EQ(m.create("", true), status::ok);
  EXPECT_EQ(wait_one(m, 0), wait_object_0);  // recursion
  status other = status::ok;
  uint32_t other_wait = 0;
  std::thread([&] {
    other = m.release();
    other_wait = wait_one(m, 0);
  }).join();
  EXPECT_EQ(other, status::not_owner);
  EXPECT_EQ(other_wait, wait_timeout);
  EXPECT_EQ(m.release(), status::ok);
  EXPECT_EQ(m.release(), status::ok);
  EXPECT_EQ(m.release(), status::not_owner);
}

TEST(Mutex, AThreadEndingWhileOwningAbandonsIt) {
  mutex m;
  ASSERT_EQ(m.create("", false), status::ok);
  std::thread([&] { ASSERT_EQ(wait_one(m, 0), wait_object_0); }).join();
  EXPECT_EQ(wait_one(m, guard_ms), wait_abandoned_0);
  EXPECT_EQ(m.release(), status::ok);  // the new owner holds it like any other
  EXPECT_EQ(wait_one(m, 0), wait_object_0);
  EXPECT_EQ(m.release(), status::ok);
}

TEST(WaitAny, TakesTheLowestSignalledObject) {
  event a, b;
  semaphore c;
  ASSERT_EQ(a.create("", reset_mode::automatic, false), status::ok);
  ASSERT_EQ(b.create("", reset_mode::automatic, true), status::ok);
  ASSERT_EQ(c.create("", 1, 1), status::ok);
  waitable* list[] = {&a, &b, &c};
  EXPECT_EQ(wait_any(list, 0), wait_object_0 + 1);
  EXPECT_EQ(wait_any(list, 0), wait_object_0 + 2);
  EXPECT_EQ(wait_any(list, 0), wait_timeout);
  EXPECT_EQ(wait_any(list, 20), wait_timeout);
}

TEST(WaitAny, WakesOnAnyOfSeveral) {
  event a, b;
  ASSERT_EQ(a.create("", reset_mode::automatic, false), status::ok);
  ASSERT_EQ(b.create("", reset_mode::manual, false), status::ok);
  waitable* list[] = {&a, &b};
  test::announced_thread id;
  uint32_t result = 0xDEAD;
  std::thread t([&] {
    id.announce();
    result = wait_any(list, guard_ms);
  });
  id.wait_blocked();
  b.set();
  b.reset();
  t.join();
  EXPECT_EQ(result, wait_object_0 + 1);
}

TEST(WaitAny, SeesAMutexAbandonedByAnotherThread) {
  event never;
  mutex m;
  ASSERT_EQ(never.create("", reset_mode::manual, false), status::ok);
  ASSERT_EQ(m.create("", false), status::ok);
  std::thread([&] { wait_one(m, 0); }).join();
  waitable* list[] = {&never, &m};
  EXPECT_EQ(wait_any(list, guard_ms), wait_abandoned_0 + 1);
  EXPECT_EQ(m.release(), status::ok);
}

TEST(WaitAny, RefusesBadLists) {
  event ev, closed;
  ASSERT_EQ(ev.create("", reset_mode::manual, true), status::ok);
  waitable* with_closed[] = {&ev, &closed};
  EXPECT_EQ(wait_any(with_closed, 0), wait_failed);
  EXPECT_EQ(wait_any({}, 0), wait_failed);
  std::vector<waitable*> too_many(maximum_wait_objects + 1, &ev);
  EXPECT_EQ(wait_any(too_many, 0), wait_failed);
  EXPECT_EQ(wait_one(closed, 0), wait_failed);
  EXPECT_EQ(closed.set(), status::not_open);
}

}  // namespace
}  // namespace qr::sync
