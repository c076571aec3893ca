#pragma once
// The multi-colour gradient the job-end notice paints as its background: colour stops spread
// evenly over the length, each segment drawn as bands of one colour. The band lists are plain
// functions of the length, so what a window paints is what these return.

#include <climits>
#include <vector>

#include "monitor/pixel_image.h"

namespace qr::monitor {

struct gradient_band {
  rgb colour;
  int width = 0;
  friend bool operator==(const gradient_band&, const gradient_band&) = default;
};

// Where the first colour stands.
enum class gradient_direction { left = 0, right = 1, bottom = 2, top = 3 };

// What the display can show: a display with a palette gets at most palette_colours colours in
// all; one without, of fewer than 8 bits per pixel, gets a solid fill in the first colour.
struct display_colours {
  bool palette = false;
  int bits_per_pixel = 24;
};
inline constexpr int palette_colours = 236;
inline constexpr int unlimited_colours = INT_MAX;

// The bands of one segment from colour `a` to colour `z` over `n` pixels: as many as the largest
// channel difference, but no more than `n` or `budget` and at least one. Band k of N covers
// k*n/N to (k+1)*n/N and has, per channel, a + k*(z-a)/N. Only the part of the segment from
// `start` to `end` (pixels from the segment's beginning) is kept.
std::vector<gradient_band> segment_bands(rgb a, rgb z, int n, int budget, int start, int end);

class gradient_painter {
 public:
  // The colour stops, first to last; each of the count-1 segments covers an equal share.
  void set_colours(std::vector<rgb> colours);
  void set_direction(gradient_direction d) { direction_ = d; }
  gradient_direction direction() const { return direction_; }

  // The bands that cover `start` to `end` of a length of `length` pixels (`end` -1: the whole
  // length), with at most `budget` colours in all.
  std::vector<gradient_band> bands(int length, int start, int end, int budget) const;

  // Paints the rectangle left..right, top..bottom of `image` (right and bottom outside it).
  void draw(pixel_image& image, int left, int top, int right, int bottom, int start, int end,
            display_colours display = {}) const;

 private:
  std::vector<rgb> colours_;
  std::vector<double> stops_;  // per segment, the percentage of the length it covers
  gradient_direction direction_ = gradient_direction::left;
};

}  // namespace qr::monitor
