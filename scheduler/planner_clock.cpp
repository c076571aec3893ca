#include "scheduler/planner_clock.h"

#include <atomic>
#include <ctime>

namespace qr::planner {
namespace {

std::atomic<clock_function> test_clock{nullptr};

}  // namespace

int64_t now() {
  const clock_function clock = test_clock.load();
  return clock != nullptr ? clock() : int64_t(std::time(nullptr));
}

void set_clock(clock_function clock) { test_clock.store(clock); }

}  // namespace qr::planner
