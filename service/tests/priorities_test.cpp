// What the service makes of the priorities clients give: classes as nice values, real time
// capped, thread priorities as offsets kept within the class "high" and the lowest.

#include <gtest/gtest.h>

#include "service/priorities.h"

namespace qr::host {
namespace {

// A value that is no known class, such as 0x12345, counts as normal in both functions. Real time
// must come out as high in both, with the same nice value of -10.
TEST(Priorities, ClassesBecomeNiceValuesAndRealTimeIsCapped) {
  const struct {
    int32_t priority_class;
    int nice;
    // Differs from the class passed in only for real time and the unknown value.
    int32_t kept;
  } cases[] = {
      {idle_priority_class, 19, idle_priority_class},
      {below_normal_priority_class, 10, below_normal_priority_class},
      {normal_priority_class, 0, normal_priority_class},
      {above_normal_priority_class, -5, above_normal_priority_class},
      {high_priority_class, -10, high_priority_class},
      {realtime_priority_class, -10, high_priority_class},
      {0x12345, 0, normal_priority_class},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nice_of_class(c.priority_class), c.nice) << std::hex << c.priority_class;
    EXPECT_EQ(capped_class(c.priority_class), c.kept) << std::hex << c.priority_class;
  }
}

// Each step of thread priority moves the nice value two the other way: in the normal class, 1
// gives -2 and -2 gives 4. The result stays within -10 to 19, so high with 2 stops at -10, not
// -14, and idle with -1 at 19, not 21.
TEST(Priorities, ThreadPrioritiesAreOffsetsWithinBounds) {
  const struct {
    int32_t priority_class, thread;
    int nice;
  } cases[] = {
      {normal_priority_class, thread_priority_normal, 0},
      {normal_priority_class, 1, -2},
      {normal_priority_class, -2, 4},
      {normal_priority_class, thread_priority_idle, 19},
      {normal_priority_class, thread_priority_time_critical, -10},
      {high_priority_class, 2, -10},
      {realtime_priority_class, thread_priority_time_critical, -10},
      {idle_priority_class, -1, 19},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nice_of_thread(c.priority_class, c.thread), c.nice)
        << std::hex << c.priority_class << " " << std::dec << c.thread;
}

}  // namespace
}  // namespace qr::host
