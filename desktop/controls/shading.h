#pragma once
// The shaded buttons' background: a soft relief, light at the top left and dark at the bottom
// right, with a grain of noise, in a palette of 256 colours running from the system's shadow
// colour over the button face to its highlight colour. The hover image is the same pixels in a
// palette blended toward the highlight.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace qr::desktop {

struct rgb {
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const rgb&) const = default;
};

using shade_palette = std::array<rgb, 256>;

// Entries 0..128 from shadow to face, 128..255 from face to highlight.
shade_palette shading_palette(rgb shadow, rgb face, rgb highlight);

// Every entry becomes (colour x percent + entry x (100 - percent)) / 100, percent capped at 100.
void blend_palette(shade_palette& palette, rgb colour, int percent);

// A source of integers from 0 to 32767, as the C library's rand() gives them.
using random_source = std::function<int()>;

// Palette indexes of a width x height image, row by row from the top row, for granularity
// `grain` (the buttons use 8).
std::vector<uint8_t> shading_pixels(int width, int height, int grain, const random_source& random);

// The normal and hover images as RGB rows from the top, 3 bytes a pixel. The normal palette
// is first blended toward `tint` by `tint_percent` (the buttons use none).
struct shaded_images {
  int width = 0, height = 0;
  std::vector<uint8_t> normal, hot;
};
shaded_images make_shaded_images(int width, int height, rgb shadow, rgb face, rgb highlight,
                                 const random_source& random, int grain = 8, int hot_percent = 10,
                                 rgb tint = {}, int tint_percent = 0);

}  // namespace qr::desktop
