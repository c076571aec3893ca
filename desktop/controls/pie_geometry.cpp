/*
 * Turns a percentage into a point on the pie's ellipse and into the colours of its parts.
 */
#include "desktop/controls/pie_geometry.h"

#include <cmath>

namespace qr::desktop {

pie_frame pie_frame_of(int left, int top, int right, int bottom) {
  return {(left + right) / 2, (top + bottom) / 2, (right - left) / 2, int((bottom - top) * 0.3)};
}

// With rx 100, ry 30 and p 10, share is 40, dy 12 and dx 91, so the point is (cx - 91, y - 12).
pie_point pie_point_at(const pie_frame& f, int y, int p) {
  int share = 0;
  if (p <= 25) {
    share = 4 * p;
  } else if (p <= 50) {
    share = 4 * (50 - p);
  } else if (p <= 75) {
    share = 4 * (p - 50);
  } else {
    share = 4 * (100 - p);
  }
  // A flat ellipse would divide by zero below, so the point goes to its left or right end.
  if (f.ry <= 0) return {p < 25 || p > 75 ? f.cx - f.rx : f.cx + f.rx, y};
  const int dy = share * f.ry / 100;
  const int dx = int(f.rx * std::sqrt(double(f.ry) * f.ry - double(dy) * dy) / f.ry);
  return {p < 25 || p > 75 ? f.cx - dx : f.cx + dx, p <= 50 ? y - dy : y + dy};
}

pie_colours pie_colours_at(int p) {
  pie_colours colours;
  // The ends: all the rest at 0, nothing of it at 100 (the slice's two edges meet at both).
  if (p <= 0 || p >= 100) {
    colours.left_side = colours.right_side = p <= 0;
    return colours;
  }
  if (p < 75) {
    colours.right_side = p < 50;
  } else {
    colours.left_side = colours.right_side = true;
  }
  colours.edge_left_of_point = p > 25 && p < 75;
  colours.edge = colours.edge_left_of_point;
  return colours;
}

}  // namespace qr::desktop
