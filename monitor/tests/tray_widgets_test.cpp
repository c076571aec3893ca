// The tray's drawing as pure functions over pixel buffers: the gradient's band lists and the
// shaded bar's shades and bevel, checked pixel by pixel against what the design asks for.

#include <gtest/gtest.h>

#include <numeric>

#include "monitor/gradient_painter.h"
#include "monitor/shaded_bar.h"

namespace qr::monitor {
namespace {

int total_width(const std::vector<gradient_band>& bands) {
  return std::accumulate(bands.begin(), bands.end(), 0,
                         [](int sum, const gradient_band& b) { return sum + b.width; });
}

TEST(GradientBands, OneSegmentSplitsByTheLargestChannelStepWithinPixelsAndBudget) {
  const rgb black{0, 0, 0};
  const struct {
    rgb a, z;
    int n, budget, start, end;
    std::vector<gradient_band> want;
  } cases[] = {
      // Ten steps of blue over 100 pixels: ten bands of 10.
      {black, {0, 0, 10}, 100, 1000, 0, 100,
       {{{0, 0, 0}, 10}, {{0, 0, 1}, 10}, {{0, 0, 2}, 10}, {{0, 0, 3}, 10}, {{0, 0, 4}, 10},
        {{0, 0, 5}, 10}, {{0, 0, 6}, 10}, {{0, 0, 7}, 10}, {{0, 0, 8}, 10}, {{0, 0, 9}, 10}}},
      // More steps than pixels: one band a pixel, colours truncated toward zero.
      {black, {255, 0, 0}, 4, 1000, 0, 4,
       {{{0, 0, 0}, 1}, {{63, 0, 0}, 1}, {{127, 0, 0}, 1}, {{191, 0, 0}, 1}}},
      // Falling channels truncate toward zero too.
      {{255, 0, 0}, black, 3, 1000, 0, 3, {{{255, 0, 0}, 1}, {{170, 0, 0}, 1}, {{85, 0, 0}, 1}}},
      // The colour budget caps the bands; the last one ends at the segment's end.
      {black, {0, 200, 0}, 7, 2, 0, 7, {{{0, 0, 0}, 3}, {{0, 100, 0}, 4}}},
      // Equal colours: one band.
      {{9, 9, 9}, {9, 9, 9}, 50, 1000, 0, 50, {{{9, 9, 9}, 50}}},
      // Only the stretch from start to end is kept.
      {black, {0, 0, 4}, 8, 1000, 3, 7,
       {{{0, 0, 1}, 1}, {{0, 0, 2}, 2}, {{0, 0, 3}, 1}}},
      // No pixels: no bands.
      {black, {0, 0, 4}, 0, 1000, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " budget " << c.budget);
    EXPECT_EQ(segment_bands(c.a, c.z, c.n, c.budget, c.start, c.end), c.want);
  }
}

TEST(GradientBands, SegmentsShareTheLengthAndTheBudget) {
  gradient_painter two_equal;
  two_equal.set_colours({{5, 5, 5}, {5, 5, 5}, {5, 5, 5}});
  EXPECT_EQ(two_equal.bands(101, 0, -1, unlimited_colours),
            (std::vector<gradient_band>{{{5, 5, 5}, 50}, {{5, 5, 5}, 51}}));

  // The notice's background: light blue held over the first half, then to white.
  gradient_painter notice;
  const rgb blue{154, 190, 255};
  notice.set_colours({blue, blue, {255, 255, 255}});
  const auto bands = notice.bands(150, 0, -1, unlimited_colours);
  EXPECT_EQ(total_width(bands), 150);
  ASSERT_EQ(bands.size(), 1u + 75u);  // 101 red steps over 75 pixels: a band a pixel
  EXPECT_EQ(bands.front(), (gradient_band{blue, 75}));
  EXPECT_EQ(bands.back().colour, (rgb{253, 254, 255}));

  // A palette display shares its 236 colours among the segments.
  gradient_painter wide;
  wide.set_colours({{0, 0, 0}, {255, 255, 255}, {0, 0, 0}});
  EXPECT_EQ(wide.bands(2000, 0, -1, palette_colours).size(), 2u * 118u);
  // A stretch: segments before the start are skipped, the list stops at the end.
  const auto stretch = wide.bands(2000, 1500, 1600, unlimited_colours);
  EXPECT_EQ(total_width(stretch), 100);
  EXPECT_EQ(stretch.front().colour.r, 255 - 500 * 255 / 1000);
}

TEST(GradientPainter, PaintsFromTheFirstColoursEdgeAndFillsSolidOnALowColourDisplay) {
  gradient_painter p;
  p.set_colours({{255, 0, 0}, {0, 0, 255}});
  const struct {
    gradient_direction direction;
    point first, last;  // where the first and the last colour land
  } cases[] = {
      {gradient_direction::left, {0, 5}, {39, 5}},
      {gradient_direction::right, {39, 5}, {0, 5}},
      {gradient_direction::bottom, {5, 29}, {5, 0}},
      {gradient_direction::top, {5, 0}, {5, 29}},
  };
  for (const auto& c : cases) {
    p.set_direction(c.direction);
    pixel_image image(40, 30);
    p.draw(image, 0, 0, 40, 30, 0, -1);
    EXPECT_EQ(image.at(c.first.x, c.first.y), (rgb{255, 0, 0})) << int(c.direction);
    EXPECT_GT(image.at(c.last.x, c.last.y).b, 200) << int(c.direction);
  }
  pixel_image sixteen(40, 30);
  p.set_direction(gradient_direction::left);
  p.draw(sixteen, 0, 0, 40, 30, 0, -1, display_colours{false, 4});
  for (const rgb& px : sixteen.pixels()) ASSERT_EQ(px, (rgb{255, 0, 0}));
}

TEST(ShadedBar, ShadesStepBy51WithinTheChannelRange) {
  EXPECT_EQ(lighter({210, 100, 204}), (rgb{210, 151, 255}));
  EXPECT_EQ(darker({30, 100, 51}), (rgb{30, 49, 0}));
  EXPECT_EQ(halfway({128, 64, 10}, {64, 128, 11}), (rgb{96, 96, 10}));
  // Channels above 204 stay as they are in every lighter shade.
  const bar_palette p = make_bar_palette({205, 250, 0}, {}, {}, {});
  EXPECT_EQ(p.light1, (rgb{205, 250, 51}));
  EXPECT_EQ(p.light2, (rgb{205, 250, 102}));
  EXPECT_EQ(p.light3, (rgb{205, 250, 153}));
  EXPECT_EQ(p.dark1, (rgb{154, 199, 0}));
  EXPECT_EQ(p.dark2, (rgb{103, 148, 0}));
}

const bar_palette palette =
    make_bar_palette({0, 0, 204}, {192, 192, 192}, {128, 128, 128}, {64, 64, 64});

TEST(ShadedBar, HorizontalBevelPaintsItsStrokesInOrder) {
  // Half of a 100 by 20 bar: the filled end r is 50.
  const pixel_image bar = paint_shaded_bar(100, 20, 50, 0, 100, false, palette);
  const struct {
    int x, y;
    rgb want;
  } pixels[] = {
      {0, 19, palette.bar},   {0, 0, palette.bar},      {1, 0, palette.bar},  // B: left edge
      {2, 0, palette.dark1},  {49, 0, palette.dark1},                         // D1: top row
      {1, 1, palette.light1}, {1, 17, palette.light1},                        // L1 pixels
      {2, 16, palette.light1}, {47, 16, palette.light1}, {48, 16, palette.dark1},
      {2, 2, palette.light1}, {47, 2, palette.light1},
      {2, 15, palette.light2}, {47, 15, palette.light2}, {47, 3, palette.light2},  // L2 frame
      {1, 3, palette.light3},  // the last point of L2's frame is not drawn
      {1, 2, palette.light2}, {1, 16, palette.light2},
      {1, 18, palette.bar}, {2, 17, palette.bar}, {47, 17, palette.bar}, {2, 1, palette.bar},
      {48, 1, palette.bar},
      {2, 18, palette.dark1}, {47, 18, palette.dark1}, {48, 18, palette.dark1},
      {48, 2, palette.dark1}, {1, 19, palette.dark1},
      {2, 19, palette.dark2}, {48, 19, palette.dark2}, {49, 19, palette.dark2}, {49, 1, palette.dark2},
      {50, 0, palette.half_shadow}, {50, 19, palette.half_shadow},
      {51, 0, palette.shadow}, {51, 19, palette.shadow},
      {10, 10, palette.light3}, {52, 10, palette.face}, {99, 19, palette.face},
  };
  for (const auto& p : pixels)
    EXPECT_EQ(bar.at(p.x, p.y), p.want) << "(" << p.x << ", " << p.y << ")";
}

TEST(ShadedBar, VerticalBevelAndLowAndEmptyFills) {
  // A quarter of a 20 by 100 bar: filled from row 75 down.
  const pixel_image bar = paint_shaded_bar(20, 100, 25, 0, 100, true, palette);
  const struct {
    int x, y;
    rgb want;
  } pixels[] = {
      {0, 74, palette.face},  {0, 75, palette.bar},     {19, 75, palette.bar},
      {1, 97, palette.bar},   {17, 96, palette.bar},    {18, 76, palette.bar},
      {2, 96, palette.light1}, {16, 96, palette.light1}, {1, 76, palette.light1},
      {3, 96, palette.light2}, {15, 96, palette.light2}, {2, 76, palette.light2},
      {0, 98, palette.dark1}, {0, 99, palette.dark1},     {2, 98, palette.dark1},
      {18, 98, palette.dark1}, {1, 99, palette.dark2},   {18, 99, palette.dark2},
      {10, 90, palette.light3},
  };
  for (const auto& p : pixels)
    EXPECT_EQ(bar.at(p.x, p.y), p.want) << "(" << p.x << ", " << p.y << ")";

  // Fewer than 4 rows: one rectangle in the bar colour outlined in the first dark shade.
  const pixel_image low = paint_shaded_bar(20, 100, 3, 0, 100, true, palette);
  EXPECT_EQ(low.at(0, 97), palette.dark1);
  EXPECT_EQ(low.at(10, 98), palette.bar);
  EXPECT_EQ(low.at(19, 99), palette.dark1);
  EXPECT_EQ(low.at(10, 96), palette.face);

  // Nothing filled, or an empty range: the face alone.
  for (const pixel_image& empty : {paint_shaded_bar(30, 10, 0, 0, 100, false, palette),
                                   paint_shaded_bar(30, 10, 5, 7, 7, true, palette)})
    for (const rgb& px : empty.pixels()) ASSERT_EQ(px, palette.face);
  EXPECT_EQ(filled_extent(150, 0, 100, 80), 80);  // beyond the range: full
  EXPECT_EQ(filled_extent(-5, 0, 100, 80), 0);
}

}  // namespace
}  // namespace qr::monitor
