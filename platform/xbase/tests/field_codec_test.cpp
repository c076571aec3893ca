// Column values in row bytes: texts cut and padded, numbers right-aligned at the width limits,
// blank numbers, and numbers other writers store.

#include "platform/xbase/field_codec.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/xbase/codes.h"

namespace qr::xbase {
namespace {

// Writes values into one-column rows held in memory, then checks both the return code and the
// exact bytes left in the column. Most tests run a table of cases through a single put or parse
// function, and some read the stored bytes back to prove a round trip. Columns start at offset 1,
// so a row needs one byte more than the column width and byte 0 lies outside the column. Rows are
// often filled with '#' beforehand, which makes a refused write show up as untouched filler.
field_info column(char type, int length, int decimals = 0) {
  field_info f;
  f.name = "F";
  f.type = type;
  f.offset = 1;
  // Narrowed to one byte, so a width of 256 would wrap to 0 while the row built for it kept its
  // full size.
  f.length = uint8_t(length);
  f.decimals = uint8_t(decimals);
  return f;
}

// Copies the column's whole width, padding included, so comparisons also check alignment and the
// copy outlives later writes to the row.
std::string stored(const field_info& f, const std::vector<uint8_t>& row) {
  return std::string(field_bytes(f, row));
}

TEST(FieldCodec, TextIsCutAndBlankPadded) {
  struct Case {
    int width;
    std::string text, stored;
  };
  // Width counts bytes, not characters: "\xC3\xA4x" is two characters in UTF-8 but fills three
  // bytes. A hex digit typed straight after \xA4 would be read as part of the escape; 'x' ends it.
  const std::vector<Case> cases = {
      {1, "", " "},
      {1, "x", "x"},
      {1, "xy", "x"},
      {5, "ab", "ab   "},
      {5, "abcdefg", "abcde"},
      {3, "\xC3\xA4x", "\xC3\xA4x"},
      {254, std::string(300, 'q'), std::string(254, 'q')},
  };
  for (const Case& c : cases) {
    const field_info f = column('C', c.width);
    std::vector<uint8_t> row(1 + size_t(c.width), '#');
    put_text(f, row, c.text);
    EXPECT_EQ(stored(f, row), c.stored) << c.text;
    // Catches a write that ignores the offset and starts at the front of the row.
    EXPECT_EQ(row[0], '#');
  }
}

TEST(FieldCodec, NumbersAreRightAlignedOrRefused) {
  struct Case {
    int width, decimals;
    double value;
    int rc;
    std::string stored;
  };
  // Sign, point and decimals all count towards the width: 1000 with two decimals is "1000.00",
  // seven characters for six places. 1e19 is above the int64_t maximum, so this path can't go
  // through that type.
  const std::vector<Case> cases = {
      {1, 0, 9, code::success, "9"},
      {1, 0, 10, code::err_overflow, "#"},
      {1, 0, -1, code::err_overflow, "#"},
      {2, 0, -1, code::success, "-1"},
      {6, 0, 0, code::success, "     0"},
      {6, 0, -0.4, code::success, "     0"},  // no "-0"
      {6, 0, 2.5, code::success, "     2"},   // the nearest even digit, as printf rounds
      {6, 2, 3.14159, code::success, "  3.14"},
      {6, 2, -12.5, code::success, "-12.50"},
      {6, 2, 1000, code::err_overflow, "######"},
      {20, 0, 1e19, code::success, "10000000000000000000"},
      {14, 0, 9007199254740992.0, code::err_overflow, std::string(14, '#')},
      {14, 0, 99999999999999.0, code::success, "99999999999999"},
  };
  for (const Case& c : cases) {
    const field_info f = column('N', c.width, c.decimals);
    std::vector<uint8_t> row(1 + size_t(c.width), '#');
    EXPECT_EQ(put_number(f, row, c.value), c.rc) << c.value;
    EXPECT_EQ(stored(f, row), c.stored) << c.value;
  }
  // Values that aren't finite get err_field_value rather than err_overflow, whatever the width.
  const field_info f = column('N', 8);
  std::vector<uint8_t> row(9, ' ');
  EXPECT_EQ(put_number(f, row, std::numeric_limits<double>::quiet_NaN()), code::err_field_value);
  EXPECT_EQ(put_number(f, row, std::numeric_limits<double>::infinity()), code::err_field_value);
}

TEST(FieldCodec, NumbersFromTextKeepEveryDigit) {
  struct Case {
    int width, decimals;
    std::string text;
    int rc;
    std::string stored;
  };
  // Digits must not pass through a double, which would turn 9223372036854775807 into
  // 9223372036854775808. Rounding works on the decimal text, and a carry can add a digit: 99.995
  // becomes "100.00" and just fits, while 999.995 becomes "1000.00" and is refused. Blank text is
  // accepted and leaves a blank column.
  const std::vector<Case> cases = {
      {20, 0, "9223372036854775807", code::success, " 9223372036854775807"},
      {20, 0, "-9999999999999999999", code::success, "-9999999999999999999"},
      {20, 0, "99999999999999999999", code::success, "99999999999999999999"},
      {20, 0, "123456789012345678901", code::err_overflow, std::string(20, '#')},
      {8, 2, "-12.345", code::success, "  -12.35"},  // halves away from zero
      {6, 2, "0.005", code::success, "  0.01"},
      {6, 2, "-0.004", code::success, "  0.00"},
      {6, 2, "99.995", code::success, "100.00"},
      {6, 2, "999.995", code::err_overflow, "######"},
      {6, 2, "7", code::success, "  7.00"},
      {4, 0, "007", code::success, "   7"},
      {3, 0, ".5", code::success, "  1"},
      {3, 0, "-0.5", code::success, " -1"},
      {3, 0, "-0.4", code::success, "  0"},
      {2, 0, "+3", code::success, " 3"},
      {3, 0, "  ", code::success, "   "},
      {3, 0, "abc", code::err_field_value, "###"},
      {3, 0, "1e3", code::err_field_value, "###"},
  };
  for (const Case& c : cases) {
    const field_info f = column('N', c.width, c.decimals);
    std::vector<uint8_t> row(1 + size_t(c.width), '#');
    EXPECT_EQ(put_number_text(f, row, c.text), c.rc) << c.text;
    EXPECT_EQ(stored(f, row), c.stored) << c.text;
  }
}

TEST(FieldCodec, IntegersAtTheWidthLimit) {
  const field_info n20 = column('N', 20);
  std::vector<uint8_t> row(21, ' ');
  // The lowest value has no positive counterpart in int64_t, so it can't simply be negated to get
  // its digits. With its sign it takes exactly 20 characters.
  const int64_t lowest = std::numeric_limits<int64_t>::min();
  const int64_t highest = std::numeric_limits<int64_t>::max();
  ASSERT_EQ(put_integer(n20, row, lowest), code::success);
  EXPECT_EQ(stored(n20, row), "-9223372036854775808");
  int64_t back = 0;
  ASSERT_EQ(parse_integer(field_bytes(n20, row), back), code::success);
  EXPECT_EQ(back, lowest);
  ASSERT_EQ(put_integer(n20, row, highest), code::success);
  EXPECT_EQ(stored(n20, row), " 9223372036854775807");
  ASSERT_EQ(parse_integer(field_bytes(n20, row), back), code::success);
  EXPECT_EQ(back, highest);

  const field_info n8 = column('N', 8, 2);
  std::vector<uint8_t> small(9, ' ');
  ASSERT_EQ(put_integer(n8, small, -123), code::success);
  EXPECT_EQ(stored(n8, small), " -123.00");
  // The two decimals count here too: "123456.00" needs nine places out of eight, and the earlier
  // value must survive the refusal.
  EXPECT_EQ(put_integer(n8, small, 123456), code::err_overflow);
  EXPECT_EQ(stored(n8, small), " -123.00");

  // Whole-number columns: right-aligned, a number one digit too wide refused, the column kept.
  struct Case {
    int width;
    int64_t value;
    int rc;
    std::string stored;
  };
  // Order matters: neighbouring cases of one width share the row, so a refused case expects what
  // the case before it stored. -100 and 1000 both expect the "999" written just above them.
  const Case cases[] = {{3, 0, code::success, "  0"},
                        {3, -99, code::success, "-99"},
                        {3, 999, code::success, "999"},
                        {3, -100, code::err_overflow, "999"},
                        {3, 1000, code::err_overflow, "999"},
                        {1, 9, code::success, "9"},
                        {1, -1, code::err_overflow, "9"},
                        {10, 99999999, code::success, "  99999999"},
                        {19, highest, code::success, "9223372036854775807"},
                        {19, lowest, code::err_overflow, "9223372036854775807"}};
  std::vector<uint8_t> column_row(1 + 20, '#');
  int width = 0;
  for (const Case& c : cases) {
    const field_info f = column('N', c.width);
    // Refilling only when the width changes keeps the previous value in place for the refused
    // cases.
    if (c.width != width) column_row.assign(column_row.size(), '#');
    width = c.width;
    EXPECT_EQ(put_integer(f, column_row, c.value), c.rc) << c.width << " " << c.value;
    EXPECT_EQ(stored(f, column_row), c.stored) << c.width << " " << c.value;
  }
}

TEST(FieldCodec, ParsingStoredNumbers) {
  struct Case {
    std::string text;
    int rc;
    double number;
    int64_t integer;
  };
  // Blank or empty text reads as zero, and trailing NUL bytes count as padding; the explicit
  // length 3 keeps them in the string. Integers drop the fraction towards zero, so -12.75 gives
  // -12.
  const std::vector<Case> cases = {
      {"", code::success, 0, 0},
      {"        ", code::success, 0, 0},
      {"     -42", code::success, -42, -42},
      {"-42     ", code::success, -42, -42},  // left-aligned, as some writers store it
      {std::string("7\0\0", 3), code::success, 7, 7},
      {"  +3", code::success, 3, 3},
      {" 12.75", code::success, 12.75, 12},
      {"-12.75", code::success, -12.75, -12},
      {".5", code::success, 0.5, 0},
      {"5.", code::success, 5, 5},
      {"*****", code::err_field_value, 0, 0},
      {"1 2", code::err_field_value, 0, 0},
      {"-", code::err_field_value, 0, 0},
      {"1e5", code::err_field_value, 0, 0},
      {"0x10", code::err_field_value, 0, 0},
      {"--1", code::err_field_value, 0, 0},
      // Whole numbers read in one pass up to eighteen digits, the rest the general way.
      {" -999999999999999999", code::success, -999999999999999999.0, -999999999999999999},
      {"9223372036854775807", code::success, 9223372036854775807.0, 9223372036854775807},
  };
  for (const Case& c : cases) {
    // No successful case expects -1, so a parser that reports success without setting its output
    // is caught.
    double number = -1;
    int64_t integer = -1;
    EXPECT_EQ(parse_number(c.text, number), c.rc) << c.text;
    EXPECT_EQ(parse_integer(c.text, integer), c.rc) << c.text;
    if (c.rc == code::success) {
      EXPECT_EQ(number, c.number) << c.text;
      EXPECT_EQ(integer, c.integer) << c.text;
    }
  }
  int64_t out = 0;
  // One past either end of int64_t is refused, not clamped or wrapped.
  EXPECT_EQ(parse_integer("9223372036854775808", out), code::err_field_value);
  EXPECT_EQ(parse_integer("-9223372036854775809", out), code::err_field_value);
}

TEST(FieldCodec, MemoReferences) {
  const field_info m = column('M', 10);
  std::vector<uint8_t> row(11, ' ');
  // Starts at a nonzero value to prove that a blank reference really sets block 0.
  uint32_t block = 99;
  ASSERT_EQ(get_memo_block(m, row, block), code::success);
  EXPECT_EQ(block, 0u);
  put_memo_block(m, row, 4294967295u);
  EXPECT_EQ(stored(m, row), "4294967295");
  ASSERT_EQ(get_memo_block(m, row, block), code::success);
  EXPECT_EQ(block, 4294967295u);
  // The shorter number must blank out the ten digits stored before it.
  put_memo_block(m, row, 8);
  EXPECT_EQ(stored(m, row), "         8");
  // Block 0 is stored as blanks, not as a "0" digit, matching how a blank reference is read.
  put_memo_block(m, row, 0);
  EXPECT_EQ(stored(m, row), "          ");
  // put_text plants raw bytes that put_memo_block could not produce from a uint32_t. The first is
  // one above the 32-bit maximum yet still fits the ten places, so the range has to be checked
  // when reading.
  for (const char* bad : {"4294967296", "     12ab ", "-5"}) {
    put_text(m, row, bad);
    EXPECT_EQ(get_memo_block(m, row, block), code::err_corrupt) << bad;
  }
}

}  // namespace
}  // namespace qr::xbase
