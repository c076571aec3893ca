// The shaded buttons' palette and pixels, with a fixed random source.

#include <gtest/gtest.h>

#include "desktop/controls/shading.h"

namespace qr::desktop {
namespace {

// Checks the 256-step palette, the pixel indices into it and the images made from both. Shadow
// sits at 0, face at 128 and highlight at 255, so index 64 is halfway from shadow to face: 10 +
// 190 / 2 = 105. Passing the random source in makes the noise repeatable.
TEST(Shading, PaletteRunsFromShadowOverFaceToHighlight) {
  const shade_palette p = shading_palette({0, 0, 0}, {128, 128, 128}, {255, 255, 255});
  struct row {
    int index;
    uint8_t value;
  } rows[] = {{0, 0}, {64, 64}, {127, 127}, {128, 128}, {192, 192}, {255, 255}};
  for (const row& r : rows) EXPECT_EQ(p[r.index], (rgb{r.value, r.value, r.value})) << r.index;

  const shade_palette colours = shading_palette({10, 20, 30}, {200, 100, 0}, {255, 0, 100});
  EXPECT_EQ(colours[0], (rgb{10, 20, 30}));
  EXPECT_EQ(colours[64], (rgb{105, 60, 15}));
  EXPECT_EQ(colours[255], (rgb{255, 0, 100}));

  shade_palette hot = p;
  blend_palette(hot, {255, 255, 255}, 10);
  // Ten percent of the way to white is 25.5, cut to 25.
  EXPECT_EQ(hot[0], (rgb{25, 25, 25}));
  EXPECT_EQ(hot[128], (rgb{140, 140, 140}));
  shade_palette capped = p;
  blend_palette(capped, {1, 2, 3}, 250);
  // An amount over 100 counts as 100, so the entry becomes the blend colour itself.
  EXPECT_EQ(capped[77], (rgb{1, 2, 3}));
}

TEST(Shading, PixelsAreLightTopLeftAndDarkBottomRight) {
  struct row {
    int random;
    std::vector<uint8_t> pixels;  // top row first
  } rows[] = {
      {0, {239, 135, 120, 105, 122, 18, 3, 0}},      // the noise at its lowest, -8
      {32767, {255, 151, 136, 121, 138, 34, 19, 16}},  // and at its highest, +8
      {16383, {247, 143, 128, 113, 130, 26, 11, 8}},
  };
  for (const row& r : rows) {
    // Without noise the values span 8 to 247, which leaves room for noise of 8 either way to end
    // exactly at 0 and 255.
    EXPECT_EQ(shading_pixels(4, 2, 8, [&] { return r.random; }), r.pixels) << r.random;
  }
  EXPECT_TRUE(shading_pixels(0, 5, 8, [] { return 0; }).empty());
}

TEST(Shading, HotImageIsTheSamePixelsInABlendedPalette) {
  int n = 0;
  const shaded_images images = make_shaded_images(
      60, 24, {64, 64, 64}, {192, 192, 192}, {255, 255, 255}, [&] { return (n++ * 7919) % 32768; });
  ASSERT_EQ(images.normal.size(), 60u * 24u * 3u);
  ASSERT_EQ(images.hot.size(), images.normal.size());
  long lighter = 0;
  // Equality counts too, because a channel already at 255 cannot get lighter.
  for (size_t i = 0; i < images.normal.size(); ++i) lighter += images.hot[i] >= images.normal[i];
  EXPECT_EQ(lighter, long(images.normal.size()));
}

}  // namespace
}  // namespace qr::desktop
