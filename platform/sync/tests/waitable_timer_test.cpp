// The real-time waitable timer: absolute deadlines, cancelling, waiting together with events.
#include <gtest/gtest.h>

#include <time.h>

#include "platform/sync/event.h"
#include "platform/sync/wait.h"
#include "platform/sync/waitable_timer.h"

namespace qr::sync {
namespace {

// Generous: a deadline a fraction of a second ahead fires long before this.
constexpr uint32_t patience_ms = 30000;

timespec real_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// An instant `ms` milliseconds ahead on the real-time clock.
void ahead(uint32_t ms, int64_t& seconds, int32_t& nanoseconds) {
  const timespec now = real_now();
  const int64_t total = int64_t(now.tv_nsec) + int64_t(ms) * 1000000;
  seconds = now.tv_sec + total / 1000000000;
  nanoseconds = int32_t(total % 1000000000);
}

TEST(WaitableTimer, FiresAtAnAbsoluteDeadlineAFractionOfASecondAhead) {
  waitable_timer timer;
  ASSERT_EQ(timer.create(), status::ok);
  int64_t s = 0;
  int32_t ns = 0;
  ahead(300, s, ns);
  ASSERT_EQ(timer.arm_at(s, ns), status::ok);
  EXPECT_TRUE(timer.armed());
  ASSERT_EQ(wait_one(timer, patience_ms), wait_object_0);
  // Never before its deadline.
  const timespec now = real_now();
  EXPECT_TRUE(now.tv_sec > s || (now.tv_sec == s && now.tv_nsec >= ns));
  EXPECT_FALSE(timer.armed());
  // The wait took the signal.
  EXPECT_EQ(wait_one(timer, 0), wait_timeout);
}

TEST(WaitableTimer, APastDeadlineSignalsAtOnce) {
  waitable_timer timer;
  ASSERT_EQ(timer.create(), status::ok);
  ASSERT_EQ(timer.arm_at(real_now().tv_sec - 3600), status::ok);
  EXPECT_EQ(wait_one(timer, patience_ms), wait_object_0);
}

TEST(WaitableTimer, CancelStopsItAndClearsAnUntakenSignal) {
  waitable_timer timer;
  ASSERT_EQ(timer.create(), status::ok);
  ASSERT_EQ(timer.arm_at(real_now().tv_sec + 3600), status::ok);
  ASSERT_EQ(timer.cancel(), status::ok);
  EXPECT_FALSE(timer.armed());
  EXPECT_EQ(wait_one(timer, 0), wait_timeout);

  ASSERT_EQ(timer.arm_at(real_now().tv_sec - 1), status::ok);
  // Let it fire, then cancel before anybody takes it.
  event seen;
  ASSERT_EQ(seen.create("", reset_mode::manual, false), status::ok);
  waitable* both[] = {&seen, &timer};
  ASSERT_EQ(wait_any(both, patience_ms), wait_object_0 + 1);
  ASSERT_EQ(timer.arm_at(real_now().tv_sec - 1), status::ok);
  while (timer.armed()) ASSERT_EQ(wait_one(seen, 1), wait_timeout);
  ASSERT_EQ(timer.cancel(), status::ok);
  EXPECT_EQ(wait_one(timer, 0), wait_timeout);
}

TEST(WaitableTimer, RearmingReplacesTheDeadline) {
  waitable_timer timer;
  ASSERT_EQ(timer.create(), status::ok);
  ASSERT_EQ(timer.arm_at(real_now().tv_sec + 3600), status::ok);
  ASSERT_EQ(timer.arm_at(real_now().tv_sec - 1), status::ok);
  EXPECT_EQ(wait_one(timer, patience_ms), wait_object_0);
}

TEST(WaitableTimer, WaitsTogetherWithEventsAndRefusesUseBeforeCreate) {
  waitable_timer timer;
  EXPECT_EQ(timer.arm_at(0), status::not_open);
  EXPECT_EQ(timer.cancel(), status::not_open);
  ASSERT_EQ(timer.create(), status::ok);
  event stop;
  ASSERT_EQ(stop.create("", reset_mode::manual, false), status::ok);
  ASSERT_EQ(timer.arm_at(real_now().tv_sec + 3600), status::ok);
  stop.set();
  waitable* list[] = {&timer, &stop};
  EXPECT_EQ(wait_any(list, patience_ms), wait_object_0 + 1);
  EXPECT_TRUE(timer.armed());
}

}  // namespace
}  // namespace qr::sync
