#pragma once
// A block of RGB pixels that the tray's widgets draw into before a window shows it, with the
// two drawing operations they need: filling a rectangle and one-pixel strokes along a row or a
// column. Rectangles and strokes follow the usual raster rules: a rectangle's right and bottom
// edges are outside it, and a stroke's last point is not drawn. Whatever falls outside the
// image is cut off, so no drawing can write past the buffer.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qr::monitor {

struct rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const rgb&, const rgb&) = default;
};

struct point {
  int x = 0, y = 0;
  friend bool operator==(const point&, const point&) = default;
};

class pixel_image {
 public:
  pixel_image(int width, int height, rgb background = {});

  int width() const { return width_; }
  int height() const { return height_; }
  // Row after row, width() pixels each.
  const std::vector<rgb>& pixels() const { return pixels_; }
  rgb at(int x, int y) const { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }

  void fill(int left, int top, int right, int bottom, rgb colour);
  void set(int x, int y, rgb colour);
  // A stroke from `from` to `to` along one row or one column, without its last point; a stroke
  // that is neither is drawn as its first point only.
  void stroke(point from, point to, rgb colour);

 private:
  int width_, height_;
  std::vector<rgb> pixels_;
};

}  // namespace qr::monitor
