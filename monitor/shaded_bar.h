#pragma once
// The progress bar the progress window draws for its overall and disc progress: the filled
// part in the lightest shade of the bar colour, with a bevel of one-pixel strokes in lighter
// and darker shades of it. The strokes are tables (bevel strokes, in drawing order), so what
// the window shows is what these functions paint into a pixel buffer.

#include <vector>

#include "monitor/pixel_image.h"

namespace qr::monitor {

inline constexpr int shade_step = 51;

// Adds `step` to each channel whose result stays below 256; the others stay.
rgb lighter(rgb c, int step = shade_step);
// Takes `step` from each channel that is at least `step`; the others stay.
rgb darker(rgb c, int step = shade_step);
// Per channel, `shadow` plus half the difference to `dark_shadow`.
rgb halfway(rgb shadow, rgb dark_shadow);

// The colours one bar paints with: its bar colour and shades, and the system's 3-D colours.
struct bar_palette {
  rgb bar, light1, light2, light3, dark1, dark2;
  rgb face, shadow, dark_shadow, half_shadow;
};
bar_palette make_bar_palette(rgb bar, rgb face, rgb shadow, rgb dark_shadow);

enum class bar_colour { bar, light1, light2, dark1, dark2, half_shadow, shadow };

// One stroke of the bevel: a polyline (its last point not drawn), or with one point a pixel.
struct bevel_stroke {
  bar_colour colour;
  std::vector<point> points;
  friend bool operator==(const bevel_stroke&, const bevel_stroke&) = default;
};

// The bevel of a horizontal bar filled from l to r (exclusive), rows t to b (exclusive).
std::vector<bevel_stroke> horizontal_bevel(int l, int t, int r, int b);
// The bevel of a vertical bar, columns l to r, filled from row t down to b (exclusive); at
// least 4 rows high (a lower one is a plain rectangle, see paint_shaded_bar).
std::vector<bevel_stroke> vertical_bevel(int l, int t, int r, int b);

// The filled length for `position` in lower..upper over `extent` pixels (0 for an empty range).
int filled_extent(int position, int lower, int upper, int extent);

// The whole bar: the face, the filled part in light3 and its bevel.
pixel_image paint_shaded_bar(int width, int height, int position, int lower, int upper,
                             bool vertical, const bar_palette& palette);

}  // namespace qr::monitor
