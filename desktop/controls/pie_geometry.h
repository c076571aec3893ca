#pragma once
// The pie chart's geometry: a flat 3-D disc (an ellipse 0.6 as high as its width would make
// it, 10 pixels thick) whose slice starts at the left end and runs over the top, the right end
// and the bottom back to the left as the percentage grows.

namespace qr::desktop {

struct pie_point {
  int x = 0, y = 0;
  bool operator==(const pie_point&) const = default;
};

struct pie_frame {
  int cx = 0, cy = 0;  // the lower face's centre
  int rx = 0, ry = 0;  // its radii
};

inline constexpr int pie_thickness = 10;

// The frame of a pie drawn in the rectangle left, top, right, bottom.
pie_frame pie_frame_of(int left, int top, int right, int bottom);

// The point for `percent` (0..100) on the ellipse of `frame` centred at height `y`.
pie_point pie_point_at(const pie_frame& frame, int y, int percent);

// Which colour each part of the pie takes: true for the slice colour, false for the base.
struct pie_colours {
  bool left_side = false;   // the side from cx - rx to cx
  bool right_side = false;  // the side from cx to cx + rx
  bool edge = false;        // the 10 x 10 square at the slice's edge
  bool edge_left_of_point = false;  // that square has the point as its bottom-right corner
};
pie_colours pie_colours_at(int percent);

// Only 0..100 is drawn.
inline bool pie_drawable(int percent) { return percent >= 0 && percent <= 100; }

}  // namespace qr::desktop
