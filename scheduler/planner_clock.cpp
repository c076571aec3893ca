#include "scheduler/planner_clock.h"

#include <time.h>

#include <atomic>

namespace qr::planner {
namespace {

std::atomic<clock_function> test_clock{nullptr};

}  // namespace

// Not time(): it reads the kernel's coarse clock, which lags the real-time clock by up to a
// tick. The timer that wakes the scheduler fires on the real-time clock, and at that instant
// time() still gives the second before, so the run it woke for would look a second ahead.
int64_t system_now() {
  timespec present{};
  ::clock_gettime(CLOCK_REALTIME, &present);
  return int64_t(present.tv_sec);
}

int64_t now() {
  const clock_function clock = test_clock.load();
  return clock != nullptr ? clock() : system_now();
}

void set_clock(clock_function clock) { test_clock.store(clock); }

}  // namespace qr::planner
