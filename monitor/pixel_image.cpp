/*
 * Draws into a row-by-row pixel buffer, clipping to the image before any write.
 */
#include "monitor/pixel_image.h"

#include <algorithm>

namespace qr::monitor {

// Negative sizes become 0. The pixel count uses the clamped members, which are declared, and so
// initialised, before pixels_.
pixel_image::pixel_image(int width, int height, rgb background)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(size_t(width_) * size_t(height_), background) {}

// Clipping the edges first spares a check per pixel; an inverted or outside rectangle leaves the
// loops empty.
void pixel_image::fill(int left, int top, int right, int bottom, rgb colour) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width_);
  bottom = std::min(bottom, height_);
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) pixels_[size_t(y) * size_t(width_) + size_t(x)] = colour;
}

void pixel_image::set(int x, int y, rgb colour) {
  if (x >= 0 && y >= 0 && x < width_ && y < height_)
    pixels_[size_t(y) * size_t(width_) + size_t(x)] = colour;
}

// Either direction works, leaving out the end it runs towards. Equal ends draw nothing.
void pixel_image::stroke(point from, point to, rgb colour) {
  if (from.y == to.y) {
    const int step = to.x >= from.x ? 1 : -1;
    for (int x = from.x; x != to.x; x += step) set(x, from.y, colour);
  } else if (from.x == to.x) {
    const int step = to.y >= from.y ? 1 : -1;
    for (int y = from.y; y != to.y; y += step) set(from.x, y, colour);
  } else {
    set(from.x, from.y, colour);
  }
}

}  // namespace qr::monitor
