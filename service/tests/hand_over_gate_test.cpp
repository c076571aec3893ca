// The gate in front of the job hand-overs: one under way per caller, so many in all, each due
// by its deadline, and a caller's mark kept by work left behind after its call was answered.

#include <gtest/gtest.h>

#include "service/hand_over_gate.h"

namespace qr::host {
namespace {

using namespace std::chrono_literals;

constexpr char caller_busy[] = "A job hand-over of yours is still under way";
constexpr char all_busy[] = "The service is busy with other hand-overs";

bool says(const hand_over_gate::entry& e, const char* text) {
  return !e.admitted && e.refusal.find(text) != std::string::npos;
}

TEST(HandOverGate, EachCallerHasOneUnderWayAndTheLimitHoldsForAll) {
  hand_over_gate gate(3, 20s);
  hand_over_gate::entry first = gate.enter(1001);
  ASSERT_TRUE(first.admitted) << first.refusal;
  // However many more the caller sends, each is refused at once while the first is under way.
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(says(gate.enter(1001), caller_busy));
  const hand_over_gate::entry second = gate.enter(1002), third = gate.enter(0);
  EXPECT_TRUE(second.admitted) << second.refusal;
  EXPECT_TRUE(third.admitted) << third.refusal;
  EXPECT_TRUE(says(gate.enter(1003), all_busy));
  // Once the first is answered, its caller and a place are free again.
  first = {};
  EXPECT_TRUE(gate.enter(1001).admitted);
  EXPECT_TRUE(gate.enter(1003).admitted);
}

TEST(HandOverGate, WorkLeftBehindKeepsItsCallerButFreesItsPlace) {
  hand_over_gate gate(1, 20s);
  hand_over_gate::entry first = gate.enter(1001);
  ASSERT_TRUE(first.admitted);
  std::shared_ptr<void> left_behind = first.admitted->caller_mark();
  first = {};
  EXPECT_TRUE(says(gate.enter(1001), caller_busy));
  {
    const hand_over_gate::entry other = gate.enter(1002);
    EXPECT_TRUE(other.admitted) << other.refusal;
  }
  left_behind.reset();
  EXPECT_TRUE(gate.enter(1001).admitted);
}

// A pass holds the gate's state, so it may outlive its gate.
TEST(HandOverGate, AHandOverIsDueByItsBoundFromItsArrival) {
  const hand_over_gate::entry soon = hand_over_gate(4, 0s).enter(1001);
  ASSERT_TRUE(soon.admitted);
  EXPECT_TRUE(soon.admitted->overdue());
  const hand_over_gate::entry later = hand_over_gate(4, 1h).enter(1001);
  ASSERT_TRUE(later.admitted);
  EXPECT_FALSE(later.admitted->overdue());
}

}  // namespace
}  // namespace qr::host
