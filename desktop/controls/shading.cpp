/*
 * Computes a grainy relief as palette indexes and turns it into two RGB images, one for the normal
 * and one for the hover state. make_shaded_images draws the pixels once, then builds the palette
 * and blends it in place between the two conversions, so both images share the same noise and
 * differ in colour alone. The random source is called once per pixel, from the bottom row up, so a
 * fixed source gives a repeatable image.
 */
#include "desktop/controls/shading.h"

#include <algorithm>

namespace qr::desktop {

namespace {

uint8_t mix(int from, int to, int part, int whole) {
  // The difference is a signed int, so a falling channel works too: from 200 to 100 at part 64 of
  // 128 gives 200 - 50 = 150.
  return uint8_t(from + (to - from) * part / whole);
}

}  // namespace

shade_palette shading_palette(rgb shadow, rgb face, rgb highlight) {
  shade_palette palette{};
  for (int i = 0; i <= 128; ++i) {
    palette[i] = {mix(shadow.red, face.red, i, 128), mix(shadow.green, face.green, i, 128),
                  mix(shadow.blue, face.blue, i, 128)};
  }
  for (int i = 1; i <= 128; ++i) {
    auto step = [i](int f, int h) { return uint8_t((f * (128 - i) + h * i) / 128); };
    // The index runs from 128 to 255, and at i = 128 the weight of the face is 0, so the last
    // entry is exactly the highlight.
    palette[127 + i] = {step(face.red, highlight.red), step(face.green, highlight.green),
                        step(face.blue, highlight.blue)};
  }
  return palette;
}

void blend_palette(shade_palette& palette, rgb colour, int percent) {
  const int p = std::clamp(percent, 0, 100);
  // At 10 percent, colour 255 over entry 155 gives (2550 + 13950) / 100 = 165.
  auto blend = [p](int c, int e) { return uint8_t((c * p + e * (100 - p)) / 100); };
  for (rgb& entry : palette) {
    entry = {blend(colour.red, entry.red), blend(colour.green, entry.green),
             blend(colour.blue, entry.blue)};
  }
}

std::vector<uint8_t> shading_pixels(int width, int height, int grain, const random_source& random) {
  std::vector<uint8_t> pixels(size_t(std::max(width, 0)) * size_t(std::max(height, 0)));
  if (pixels.empty()) return pixels;
  // For grain 8 this is 32767 / 16 = 2047, so random() / noise_step runs from 0 to 16 and the
  // noise from -8 to 8.
  const int noise_step = 32767 / (2 * grain);
  // The relief is computed from the bottom row up, as the image is laid out in memory.
  for (int y = 0; y < height; ++y) {
    const int a = y * 255 / height - 127;
    for (int x = 0; x < width; ++x) {
      const int b = (width - x) * 255 / width - 127;
      // Cubing keeps the middle flat and bends the edges: a = 64 adds 16, while 128 would add 128.
      // The factor (128 - grain) / 128 makes the relief shallower to leave room for the noise.
      int v = (a * a * a / 16384 + b * b * b / 16384) * (128 - grain) / 128 + 128;
      // Clamping before the noise is added leaves it headroom: with grain 8, 8..247 plus or minus
      // 8 stays within a byte.
      v = std::clamp(v, grain, 255 - grain);
      v += random() / noise_step - grain;
      pixels[size_t(height - 1 - y) * size_t(width) + size_t(x)] = uint8_t(v);
    }
  }
  return pixels;
}

namespace {

std::vector<uint8_t> to_rgb(const std::vector<uint8_t>& pixels, const shade_palette& palette) {
  std::vector<uint8_t> out;
  out.reserve(pixels.size() * 3);
  for (uint8_t index : pixels) {
    out.push_back(palette[index].red);
    out.push_back(palette[index].green);
    out.push_back(palette[index].blue);
  }
  return out;
}

}  // namespace

shaded_images make_shaded_images(int width, int height, rgb shadow, rgb face, rgb highlight,
                                 const random_source& random, int grain, int hot_percent,
                                 rgb tint, int tint_percent) {
  const std::vector<uint8_t> pixels = shading_pixels(width, height, grain, random);
  shade_palette palette = shading_palette(shadow, face, highlight);
  if (tint_percent > 0) blend_palette(palette, tint, tint_percent);
  shaded_images images{width, height, to_rgb(pixels, palette), {}};
  // The hover palette starts from the tinted one, so the normal image must be converted before
  // this line changes it.
  blend_palette(palette, highlight, hot_percent);
  images.hot = to_rgb(pixels, palette);
  return images;
}

}  // namespace qr::desktop
