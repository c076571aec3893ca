#include "monitor/shaded_bar.h"

#include <algorithm>

namespace qr::monitor {
namespace {

uint8_t lift(uint8_t c, int step) { return int(c) + step < 256 ? uint8_t(c + step) : c; }
uint8_t drop(uint8_t c, int step) { return int(c) >= step ? uint8_t(c - step) : c; }
uint8_t middle(uint8_t shadow, uint8_t dark) {
  return uint8_t(int(shadow) + (int(dark) - int(shadow)) / 2);
}

rgb colour_of(const bar_palette& p, bar_colour c) {
  switch (c) {
    case bar_colour::bar: return p.bar;
    case bar_colour::light1: return p.light1;
    case bar_colour::light2: return p.light2;
    case bar_colour::dark1: return p.dark1;
    case bar_colour::dark2: return p.dark2;
    case bar_colour::half_shadow: return p.half_shadow;
    case bar_colour::shadow: return p.shadow;
  }
  return p.bar;
}

void draw_strokes(pixel_image& image, const std::vector<bevel_stroke>& strokes,
                  const bar_palette& palette) {
  for (const bevel_stroke& s : strokes) {
    const rgb colour = colour_of(palette, s.colour);
    if (s.points.size() == 1) {
      image.set(s.points[0].x, s.points[0].y, colour);
      continue;
    }
    // A polyline: each piece without its last point, as one line drawing would.
    for (size_t i = 1; i < s.points.size(); ++i) image.stroke(s.points[i - 1], s.points[i], colour);
  }
}

}  // namespace

rgb lighter(rgb c, int step) { return {lift(c.r, step), lift(c.g, step), lift(c.b, step)}; }
rgb darker(rgb c, int step) { return {drop(c.r, step), drop(c.g, step), drop(c.b, step)}; }
rgb halfway(rgb shadow, rgb dark_shadow) {
  return {middle(shadow.r, dark_shadow.r), middle(shadow.g, dark_shadow.g),
          middle(shadow.b, dark_shadow.b)};
}

bar_palette make_bar_palette(rgb bar, rgb face, rgb shadow, rgb dark_shadow) {
  bar_palette p;
  p.bar = bar;
  p.light1 = lighter(bar);
  p.light2 = lighter(p.light1);
  p.light3 = lighter(p.light2);
  p.dark1 = darker(bar);
  p.dark2 = darker(p.dark1);
  p.face = face;
  p.shadow = shadow;
  p.dark_shadow = dark_shadow;
  p.half_shadow = halfway(shadow, dark_shadow);
  return p;
}

std::vector<bevel_stroke> horizontal_bevel(int l, int t, int r, int b) {
  using c = bar_colour;
  return {
      {c::light1, {{l + 2, b - 4}, {r - 2, b - 4}}},
      {c::light1, {{l + 2, t + 2}, {r - 2, t + 2}}},
      {c::light1, {{l + 1, b - 3}}},
      {c::light1, {{l + 1, t + 1}}},
      {c::light2, {{l + 2, b - 5}, {r - 3, b - 5}, {r - 3, t + 3}, {l + 1, t + 3}}},
      {c::light2, {{l + 1, b - 4}}},
      {c::light2, {{l + 1, t + 2}}},
      {c::bar, {{l, b - 1}, {l, t}, {l + 2, t}}},
      {c::bar, {{l + 1, b - 2}}},
      {c::bar, {{l + 2, b - 3}, {r - 2, b - 3}}},
      {c::bar, {{l + 2, t + 1}, {r - 1, t + 1}}},
      {c::dark1, {{l + 2, b - 2}, {r - 2, b - 2}, {r - 2, t + 1}}},
      {c::dark1, {{l + 2, t}, {r, t}}},
      {c::dark1, {{l + 1, b - 1}}},
      {c::dark2, {{l + 2, b - 1}, {r - 1, b - 1}, {r - 1, t}}},
      {c::half_shadow, {{r, t}, {r, b}}},
      {c::shadow, {{r + 1, t}, {r + 1, b}}},
  };
}

std::vector<bevel_stroke> vertical_bevel(int l, int t, int r, int b) {
  using c = bar_colour;
  return {
      {c::bar, {{l, t + 1}, {l, t}, {r, t}}},
      {c::bar, {{l + 1, b - 2}, {l + 1, t + 1}}},
      {c::bar, {{r - 3, b - 3}, {r - 3, t + 1}}},
      {c::bar, {{r - 2, t + 1}}},
      {c::light1, {{l + 2, b - 3}, {l + 2, t + 1}}},
      {c::light1, {{r - 4, b - 3}, {r - 4, t + 1}}},
      {c::light1, {{l + 1, t + 1}}},
      {c::light1, {{r - 3, t + 1}}},
      {c::light2, {{l + 3, b - 3}, {l + 3, t + 1}}},
      {c::light2, {{r - 5, b - 3}, {r - 5, t + 1}}},
      {c::light2, {{l + 2, t + 1}}},
      {c::light2, {{r - 4, t + 1}}},
      {c::dark1, {{l, b - 1}, {l, t + 1}}},
      {c::dark1, {{l + 2, b - 2}, {r - 2, b - 2}, {r - 2, t + 1}}},
      {c::dark1, {{r - 1, t + 1}}},
      {c::dark2, {{l + 1, b - 1}, {r - 1, b - 1}, {r - 1, t + 1}}},
  };
}

int filled_extent(int position, int lower, int upper, int extent) {
  if (upper <= lower) return 0;
  const int64_t span = int64_t(std::clamp(position, lower, upper)) - lower;
  return int(span * extent / (int64_t(upper) - lower));
}

pixel_image paint_shaded_bar(int width, int height, int position, int lower, int upper,
                             bool vertical, const bar_palette& palette) {
  pixel_image image(width, height, palette.face);
  const int filled = filled_extent(position, lower, upper, vertical ? height : width);
  if (filled <= 0) return image;
  if (!vertical) {
    image.fill(0, 0, filled, height, palette.light3);
    draw_strokes(image, horizontal_bevel(0, 0, filled, height), palette);
    return image;
  }
  const int top = height - filled;
  image.fill(0, top, width, height, palette.light3);
  if (filled < 4) {
    image.fill(0, top, width, height, palette.bar);
    for (int x = 0; x < width; ++x) {
      image.set(x, top, palette.dark1);
      image.set(x, height - 1, palette.dark1);
    }
    for (int y = top; y < height; ++y) {
      image.set(0, y, palette.dark1);
      image.set(width - 1, y, palette.dark1);
    }
    return image;
  }
  draw_strokes(image, vertical_bevel(0, top, width, height), palette);
  return image;
}

}  // namespace qr::monitor
