// The pie chart's points and colours.

#include <gtest/gtest.h>

#include "desktop/controls/pie_geometry.h"

namespace qr::desktop {
namespace {

// Checks where a percentage falls on the pie's ellipse and which colour flags go with it. Height,
// not angle, grows evenly with the percentage: at 10 the point rises 30 * 10 / 25 = 12 to y 38,
// and the ellipse then gives x 100 - 91 = 9.
TEST(PieGeometry, PointsRunFromTheLeftOverTheTop) {
  const pie_frame frame = pie_frame_of(0, 0, 200, 100);
  EXPECT_EQ(frame.cx, 100);
  EXPECT_EQ(frame.cy, 50);
  EXPECT_EQ(frame.rx, 100);
  EXPECT_EQ(frame.ry, 30);
  struct row {
    int percent;
    pie_point point;
  } rows[] = {
      {0, {0, 50}}, {10, {9, 38}}, {25, {100, 20}}, {50, {200, 50}}, {75, {100, 80}}, {100, {0, 50}},
  };
  for (const row& r : rows) EXPECT_EQ(pie_point_at(frame, frame.cy, r.percent), r.point) << r.percent;
}

TEST(PieGeometry, SideAndEdgeColours) {
  struct row {
    int percent;
    bool left, right, edge, edge_left;
  } rows[] = {
      {0, true, true, false, false},   {1, false, true, false, false},
      {25, false, true, false, false},
      {40, false, true, true, true},   {50, false, false, true, true},
      {74, false, false, true, true},  {75, true, true, false, false},
      {99, true, true, false, false},  {100, false, false, false, false},
  };
  // 0 and 100 share the point {0, 50}, so only these flags tell an empty pie from a full one.
  for (const row& r : rows) {
    const pie_colours c = pie_colours_at(r.percent);
    EXPECT_EQ((std::array{c.left_side, c.right_side, c.edge, c.edge_left_of_point}),
              (std::array{r.left, r.right, r.edge, r.edge_left}))
        << r.percent;
  }
  // Both ends of 0 to 100 are drawable percentages' limits; these are the nearest values outside.
  EXPECT_FALSE(pie_drawable(101));
  EXPECT_FALSE(pie_drawable(-1));
}

}  // namespace
}  // namespace qr::desktop
