// Anchors: controls follow a resized form by their factors.

#include <gtest/gtest.h>

#include <map>

#include "desktop/controls/anchor_layout.h"

namespace qr::desktop {
namespace {

std::map<int, anchor_move> by_id(const std::vector<anchor_move>& moves) {
  std::map<int, anchor_move> out;
  for (const anchor_move& m : moves) out[m.id] = m;
  return out;
}

class AnchorLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    layout.add(1, {1, 1, 1, 1}, {300, 250, 380, 280});      // moves with the corner
    layout.add(2, {0, 0, 1, 1}, {10, 10, 390, 240});        // stretches
    layout.add(3, {0, 0, 0.5f, 0}, {10, 250, 110, 270});    // anchored twice below
    layout.add(3, {0, 0, 0.5f, 0}, {0, 0, 0, 0});
    layout.add(4, {0, 0, 0, 0}, {5, 5, 25, 25});            // fixed
    layout.add(5, {0.5f, 0.5f, 0.5f, 0.5f}, {101, 101, 151, 151});  // keeps fractions
    layout.snapshot(400, 300);
  }
  anchor_layout layout;
};

TEST_F(AnchorLayout, GrowingMovesEachEdgeByItsFactor) {
  struct row {
    int id, x, y, width, height;
  } rows[] = {
      {1, 400, 250, 80, 30},
      {2, 10, 10, 480, 230},
      {3, 10, 250, 200, 20},  // 0.5 twice is 1
      {5, 151, 101, 50, 50},
  };
  const auto moves = by_id(layout.arrange(500, 300));
  EXPECT_EQ(moves.count(4), 0u);
  for (const row& r : rows) {
    ASSERT_EQ(moves.count(r.id), 1u) << r.id;
    const anchor_move& m = moves.at(r.id);
    EXPECT_EQ((std::array{m.x, m.y, m.width, m.height}),
              (std::array{r.x, r.y, r.width, r.height}))
        << r.id;
  }
  EXPECT_EQ(layout.min_width(), 400);
  EXPECT_EQ(layout.min_height(), 300);
}

TEST_F(AnchorLayout, ANoChangeMovesNothing) { EXPECT_TRUE(layout.arrange(400, 300).empty()); }

// A book control gives its page a size of a few pixels before the frame is laid out: a form
// smaller than its snapshot keeps its controls where the snapshot had them (never a negative
// size, which the window system refuses), and regrowing moves them on from there.
TEST_F(AnchorLayout, AFormSmallerThanItsSnapshotKeepsTheSnapshotsPlaces) {
  layout.arrange(500, 350);
  const auto moves = by_id(layout.arrange(20, 10));
  const anchor_move at_snapshot[] = {
      {1, 300, 250, 80, 30}, {2, 10, 10, 380, 230}, {3, 10, 250, 100, 20}, {5, 101, 101, 50, 50}};
  for (const anchor_move& e : at_snapshot) {
    ASSERT_EQ(moves.count(e.id), 1u) << e.id;
    const anchor_move& m = moves.at(e.id);
    EXPECT_EQ((std::array{m.x, m.y, m.width, m.height}),
              (std::array{e.x, e.y, e.width, e.height}))
        << e.id;
  }
  EXPECT_TRUE(layout.arrange(333, 271).empty());
  EXPECT_EQ(by_id(layout.arrange(500, 300)).at(2).width, 480);
}

}  // namespace
}  // namespace qr::desktop
