// A label's lines and where its text block and lines go.

#include <gtest/gtest.h>

#include "desktop/controls/text_block.h"

namespace qr::desktop {
namespace {

// Checks how a label's text is split, measured and placed. The lines from block_lines go to
// measure_block with a measuring callback, and the resulting size is what place_block aligns
// within the label; line_offset then shifts each line inside the block.
TEST(TextBlock, LinesDropEmptyOnes) {
  EXPECT_EQ(block_lines(L"ab\n\ncd\n"), (std::vector<std::wstring>{L"ab", L"cd"}));
  EXPECT_EQ(block_lines(L""), std::vector<std::wstring>{});
  EXPECT_EQ(block_lines(L"\n"), std::vector<std::wstring>{});
  const auto size = measure_block(block_lines(L"ab\nlonger"), [](const std::wstring& line) {
    return std::pair{int(line.size()) * 10, line.size() > 2 ? 14 : 12};
  });
  EXPECT_EQ(size.width, 60);
  EXPECT_EQ(size.line_height, 14);
  // Every line takes the tallest line's height: 2 * 14 = 28, not 12 + 14.
  EXPECT_EQ(size.height, 28);
}

TEST(TextBlock, PlacesTheBlockByAlignment) {
  struct row {
    int block_w, block_h, label_w, label_h;
    align h, v;
    block_place expected;
  } rows[] = {
      {20, 24, 100, 50, align::start, align::start, {0, 0, 20, 24}},
      {20, 24, 100, 50, align::centre, align::centre, {40, 13, 20, 24}},
      {20, 24, 100, 50, align::end, align::end, {80, 26, 20, 24}},
      {21, 25, 100, 50, align::centre, align::centre, {39, 12, 21, 25}},
      {120, 80, 100, 50, align::end, align::end, {0, 0, 100, 50}},  // cut to the label
  };
  for (const row& r : rows) {
    // Centring rounds down, so (100 - 21) / 2 gives 39. An oversized block is cut to the label
    // before aligning, which keeps its offset at 0 instead of -20.
    const block_place p = place_block(r.block_w, r.block_h, r.label_w, r.label_h, r.h, r.v);
    EXPECT_EQ((std::array{p.x, p.y, p.width, p.height}),
              (std::array{r.expected.x, r.expected.y, r.expected.width, r.expected.height}));
  }
  // Two lines in a centred label: each centred within the longer line's width.
  EXPECT_EQ(line_offset(20, 60, align::centre), 20);
  EXPECT_EQ(line_offset(60, 60, align::centre), 0);
  EXPECT_EQ(line_offset(20, 60, align::end), 40);
  EXPECT_EQ(line_offset(20, 60, align::start), 0);
}

}  // namespace
}  // namespace qr::desktop
