#include <gtest/gtest.h>

#include <string>

#include "foundation/decimal_digits.h"
#include "foundation/elapsed_time.h"

namespace qr {
namespace {

TEST(DecimalDigits, PutDigitsWritesTheLastDigitsZeroPadded) {
  const struct {
    uint64_t value;
    int n;
    bool drop;
    const char* text;
  } cases[] = {
      {7, 2, false, "07"},        {2026, 4, false, "2026"},          {12026, 4, false, "2026"},
      {500000000, 9, true, "5"},  {120, 9, true, "00000012"},        {0, 9, true, ""},
      {0, 9, false, "000000000"}, {123456789, 9, true, "123456789"}, {5, 0, false, ""},
  };
  for (const auto& c : cases) {
    char buffer[16] = {};
    char* end = put_digits(buffer, c.value, c.n, c.drop);
    EXPECT_EQ(std::string(buffer, end), c.text) << c.value;
  }
}

TEST(DecimalDigits, TakeDigitsSkipsSeparatorsAndStopsAtTheEnd) {
  const struct {
    const char* text;
    int n;
    bool sign;
    bool scale;
    int64_t value;
    size_t consumed;
  } cases[] = {
      {"2026-12", 4, false, false, 2026, 4},
      {"-12", 2, false, false, 12, 3},
      {"-05:30", 2, true, false, -5, 3},
      {":-05", 2, true, false, 5, 4},  // the sign counts only directly at the cursor
      {"5", 9, false, true, 500000000, 1},
      {"25x", 9, false, true, 250000000, 2},
      {"123456789012", 9, false, true, 123456789, 9},
      {"abc", 4, false, false, 0, 3},
      {"", 4, true, true, 0, 0},
      {"99999999999999999999999", 30, false, false, 999999999999999999, 18},
  };
  for (const auto& c : cases) {
    const char* cursor = c.text;
    EXPECT_EQ(take_digits(cursor, c.n, c.sign, c.scale), c.value) << c.text;
    EXPECT_EQ(size_t(cursor - c.text), c.consumed) << c.text;
  }
}

TEST(ElapsedTime, SecondsAndTextBetweenMillisecondCounts) {
  EXPECT_EQ(elapsed_seconds(3'725'000, 0), 3725);
  EXPECT_EQ(elapsed_seconds(0, 3'725'999), 3725);
  EXPECT_EQ(elapsed_seconds(INT64_MIN, INT64_MAX), int64_t(UINT64_MAX / 1000));
  EXPECT_STREQ(elapsed_text(3'725'000, 0), "01:02:05");
  EXPECT_STREQ(elapsed_text(0, 999), "00:00:00");
  EXPECT_STREQ(elapsed_text(0, 360'000'000), "100:00:00");
}

}  // namespace
}  // namespace qr
