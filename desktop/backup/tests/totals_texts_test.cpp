/*
 * Checks the estimate of media and the texts of the totals. Field texts go through
 * media_size_number into media_needed, as the production text does, so parsing and rounding are
 * tested together. The text cases then check captions, figures beyond 32 bits and the zero shown
 * for negative running figures.
 */
#include "desktop/backup/totals_texts.h"

#include <gtest/gtest.h>

namespace qr::desktop {
namespace {

TEST(MediaNeeded, FollowsTheMediaSizeField) {
  const struct {
    int64_t bytes;
    const char* field;
    int64_t media;
  } cases[] = {
      {1'500'000'000, "650", 3},         // 650 MB media
      {9'000'000'000, "4700", 3},        // 4700 is taken as 4 GB
      {1'000'000, "650", 1},             // under 1 MB
      {0, "650", 1},
      {681'574'400, "650", 1},           // exactly one medium
      {681'574'401, "650", 2},
      {4LL << 30, "4700", 1},
      {(4LL << 30) + 1, "4700", 2},
      {1'500'000'000, "1500", 2},        // 1 GB media
      {1'000'000'000'000'000, "650", 1'467'192},
      {1'500'000'000, "", 0},            // no estimate
      {1'500'000'000, "0", 0},
      {1'500'000'000, "65O", 0},         // not a number
      {1'500'000'000, " 650 ", 3},
      {1'500'000'000, "-650", 0},
      {1'500'000'000, "99999999999999999999", 0},
      {1'500'000'000, "9223372036854775807", 1},
  };
  // For 650 the medium holds 650 * 1,048,576 = 681,574,400 bytes: that total fits on one and a
  // single byte more needs two. A size too large for 64 bits fails to parse and gives 0, while the
  // largest one that parses gives 1.
  for (const auto& c : cases) {
    EXPECT_EQ(media_needed(c.bytes, media_size_number(c.field)), c.media)
        << c.bytes << " bytes on \"" << c.field << "\"";
  }
}

TEST(TotalsTexts, FiguresArePrintedWhole) {
  EXPECT_EQ(files_total_text(5'000'000'000), "Estimated Files:  5000000000");
  EXPECT_EQ(files_total_text(2'147'483'648), "Estimated Files:  2147483648");
  EXPECT_EQ(size_total_text(1'500'000'000), "Estimated Size:  1.40GB");
  EXPECT_EQ(media_total_text(1'500'000'000, "650"), "Estimated # of Media:  3");
  EXPECT_EQ(media_total_text(1'500'000'000, ""), "Estimated # of Media:  ");
  // Exclusions are taken off first: a negative running figure reads as nothing yet.
  EXPECT_EQ(running_files_text(-3, 100), "0");
  // One negative figure is enough to zero both texts, here the bytes although the count is 3.
  EXPECT_EQ(running_size_text(3, -100), "0KB");
  EXPECT_EQ(running_files_text(3, 4096), "3");
  EXPECT_EQ(running_size_text(3, 4096), "4KB");
}

}  // namespace
}  // namespace qr::desktop
