// The scheduler's clock against the timer that wakes it.

#include <gtest/gtest.h>

#include "platform/sync/wait.h"
#include "platform/sync/waitable_timer.h"
#include "scheduler/planner_clock.h"

namespace qr::planner {
namespace {

// The timer thread sleeps until a run's second and then asks whether the run is due. Were the
// clock to give the second before at that instant, the run would wait for another change of
// the table instead of starting.
TEST(PlannerClock, HasReachedTheSecondTheTimerFiredFor) {
  sync::waitable_timer timer;
  ASSERT_EQ(timer.create(), sync::status::ok);
  for (int round = 0; round < 3; ++round) {
    const int64_t second = now() + 1;
    ASSERT_EQ(timer.arm_at(second), sync::status::ok);
    ASSERT_EQ(sync::wait_one(timer, 5000), sync::wait_object_0);
    EXPECT_GE(now(), second) << "round " << round;
  }
}

}  // namespace
}  // namespace qr::planner
