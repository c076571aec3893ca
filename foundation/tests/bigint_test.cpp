#include "foundation/bigint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/bigint_text.h"
#include "foundation/results.h"

namespace qr {
namespace {

bigint hex(const char* text) { return bigint().from_text(text, 16); }

TEST(Bigint, ConstructorsFillTheLimbsLeastSignificantFirst) {
  EXPECT_EQ(bigint(uint16_t{0xBEEF}), hex("BEEF"));
  EXPECT_EQ(bigint(uint32_t{0xDEADBEEF}), hex("DEADBEEF"));
  EXPECT_EQ(bigint(int32_t{-1}), hex("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"));
  EXPECT_EQ(bigint(int32_t{-2}), hex("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFE"));
  EXPECT_EQ(bigint(int32_t{0x7FFFFFFF}), hex("7FFFFFFF"));
  EXPECT_EQ(bigint(uint32_t{0x01234567}, uint32_t{0x89ABCDEF}), hex("0123456789ABCDEF"));
  EXPECT_EQ(bigint(uint64_t{0xFEDCBA9876543210}), hex("FEDCBA9876543210"));

  const bigint v = hex("00112233445566778899AABBCCDDEEFF");
  const uint16_t limbs[8] = {0xEEFF, 0xCCDD, 0xAABB, 0x8899, 0x6677, 0x4455, 0x2233, 0x0011};
  EXPECT_EQ(std::memcmp(v.limbs, limbs, sizeof limbs), 0);
  EXPECT_EQ(v.low32(), 0xCCDDEEFFu);
  EXPECT_EQ(v.low64(), 0x8899AABBCCDDEEFFu);
  EXPECT_FALSE(v.fits64());
  EXPECT_TRUE(hex("FFFFFFFFFFFFFFFF").fits64());
  EXPECT_EQ(bigint_zero, bigint());
}

// Each row: a, b, then a + b, a - b and a * b modulo 2^128, a / b and a % b (computed with
// arbitrary-precision arithmetic, all in hexadecimal).
struct arithmetic_case {
  const char* a;
  const char* b;
  const char* sum;
  const char* difference;
  const char* product;
  const char* quotient;
  const char* remainder;
};
const arithmetic_case arithmetic_cases[] = {
    {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "00000000000000000000000000000001",
     "00000000000000000000000000000000", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFE",
     "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
     "00000000000000000000000000000000"},
    {"0000000000000000FFFFFFFFFFFFFFFF", "00000000000000000000000000000001",
     "00000000000000010000000000000000", "0000000000000000FFFFFFFFFFFFFFFE",
     "0000000000000000FFFFFFFFFFFFFFFF", "0000000000000000FFFFFFFFFFFFFFFF",
     "00000000000000000000000000000000"},
    {"00000000000000056BC75E2D63100000", "00000000000000000000000000000007",  // 10^20 / 7
     "00000000000000056BC75E2D63100007", "00000000000000056BC75E2D630FFFF9",
     "0000000000000025F273933DB5700000", "0000000000000000C6410D7432B92492",
     "00000000000000000000000000000002"},
    {"00000000000000000000000000000000", "00000000000000000000000000000001",
     "00000000000000000000000000000001", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
     "00000000000000000000000000000000", "00000000000000000000000000000000",
     "00000000000000000000000000000000"},
    {"00000000000000000000000000000001", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
     "00000000000000000000000000000000", "00000000000000000000000000000002",
     "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "00000000000000000000000000000000",
     "00000000000000000000000000000001"},
    {"0123456789ABCDEF0123456789ABCDEF", "0000000000000000FEDCBA9876543210",
     "0123456789ABCDEFFFFFFFFFFFFFFFFF", "0123456789ABCDEE02468ACF13579BDF",
     "2358D29092D964322236D88FE5618CF0", "00000000000000000124924924924923",
     "00000000000000007F598F328CC265BF"},
    // Divisors with bit 127 set: the quotient is exact there as well.
    {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "80000000000000000000000000000000",
     "7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
     "80000000000000000000000000000000", "00000000000000000000000000000001",
     "7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
    {"DEADBEEFCAFEBABE0123456789ABCDEF", "80000000000000000000000000000001",
     "5EADBEEFCAFEBABE0123456789ABCDF0", "5EADBEEFCAFEBABE0123456789ABCDEE",
     "5EADBEEFCAFEBABE0123456789ABCDEF", "00000000000000000000000000000001",
     "5EADBEEFCAFEBABE0123456789ABCDEE"},
    {"6F32F1EF8B18A2BC3CEA59789C79D441", "00000000000000008000000000000005",  // 3^80, 2^63 + 5
     "6F32F1EF8B18A2BCBCEA59789C79D446", "6F32F1EF8B18A2BBBCEA59789C79D43C",
     "4A73E66A05B817CDB093BF5B0E612545", "0000000000000000DE65E3DF1631456F",
     "000000000000000064ECE61D2D837916"},
    {"80000000000000000000000000003039", "00000000000000010000000000000000",
     "80000000000000010000000000003039", "7FFFFFFFFFFFFFFF0000000000003039",
     "00000000000030390000000000000000", "00000000000000008000000000000000",
     "00000000000000000000000000003039"},
    {"4B3B4CA85A86C47A098A224000000000", "00000000000000008AC7230489E80000",  // 10^38, 10^19
     "4B3B4CA85A86C47A9451454489E80000", "4B3B4CA85A86C4797EC2FF3B76180000",
     "EBFDCB54864ADA834A00000000000000", "00000000000000008AC7230489E80000",
     "00000000000000000000000000000000"},
    {"00000000000000000000000000001234", "00000000000080000000000000000000",
     "00000000000080000000000000001234", "FFFFFFFFFFFF80000000000000001234",
     "00000000091A00000000000000000000", "00000000000000000000000000000000",
     "00000000000000000000000000001234"},
    {"000000000330F7F01403F94EDB1812B1", "000000000000000001B69B4BACD05F15",
     "000000000330F7F015BA949A87E871C6", "000000000330F7F0124D5E032E47B39C",
     "CC60BDCF019100CC67528BBF03B93785", "000000000000000000000001DCD65048",
     "0000000000000000018ABF0A9B38C4C9"},
    {"0000000000000000FFFFFFFFFFFFFFFF", "0000000000000000FFFFFFFFFFFFFFFF",
     "0000000000000001FFFFFFFFFFFFFFFE", "00000000000000000000000000000000",
     "FFFFFFFFFFFFFFFE0000000000000001", "00000000000000000000000000000001",
     "00000000000000000000000000000000"},
};

TEST(Bigint, ArithmeticMatchesTableOfLargeValues) {
  for (const arithmetic_case& c : arithmetic_cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    const bigint a = hex(c.a), b = hex(c.b);
    EXPECT_EQ(bigint_sum(a, b), hex(c.sum));
    EXPECT_EQ(bigint(a).subtract(b), hex(c.difference));
    EXPECT_EQ(bigint_product(a, b), hex(c.product));
    EXPECT_EQ(bigint_product(b, a), hex(c.product));
    bigint q, r;
    ASSERT_EQ(bigint_divmod(a, b, &q, &r), result_done);
    EXPECT_EQ(q, hex(c.quotient));
    EXPECT_EQ(r, hex(c.remainder));
    // q * b + r gives a back, and the remainder is below the divisor.
    EXPECT_EQ(bigint_product(q, b).add(r), a);
    EXPECT_TRUE(bigint_less(r, b));
  }
}

TEST(Bigint, DivmodOutputsAreOptionalAndMayAliasTheOperands) {
  bigint a = hex("56BC75E2D63100000");  // 10^20
  const bigint seven(int32_t{7});
  bigint r;
  ASSERT_EQ(bigint_divmod(a, seven, nullptr, &r), result_done);
  EXPECT_EQ(r, bigint(int32_t{2}));
  ASSERT_EQ(bigint_divmod(a, seven, &a, nullptr), result_done);
  EXPECT_EQ(a, hex("C6410D7432B92492"));
}

TEST(Bigint, DivisionByZeroIsRefusedWithAllOnesLow64) {
  bigint q(int32_t{5}), r(int32_t{6});
  EXPECT_EQ(bigint_divmod(hex("123456789ABCDEF0123"), bigint(), &q, &r), result_not_done);
  EXPECT_EQ(q, hex("FFFFFFFFFFFFFFFF"));
  EXPECT_EQ(r, hex("FFFFFFFFFFFFFFFF"));
  EXPECT_EQ(bigint_divmod(bigint(int32_t{1}), bigint(), nullptr, nullptr), result_not_done);
}

TEST(Bigint, ShiftsOrsAndBitLengths) {
  EXPECT_EQ(bigint_shifted_left(bigint(int32_t{1}), 17), bigint(uint32_t{131072}));
  EXPECT_EQ(bigint_shifted_left(bigint(int32_t{1}), 127), hex("80000000000000000000000000000000"));
  EXPECT_EQ(bigint_shifted_left(bigint(int32_t{-1}), 128), bigint());
  EXPECT_EQ(bigint_shifted_left(bigint(int32_t{-1}), 1000), bigint());
  EXPECT_EQ(bigint_shifted_left(hex("ABCD"), 0), hex("ABCD"));
  EXPECT_EQ(bigint_shifted_left(hex("ABCD"), -3), hex("ABCD"));
  // Bits shifted past bit 127 are dropped.
  EXPECT_EQ(bigint_shifted_left(hex("F000000000000000F"), 68), hex("F00000000000000000"));
  EXPECT_EQ(bigint_or(hex("F0F0000000000000000000000000"), hex("0F0F")),
            hex("F0F0000000000000000000000F0F"));
  bigint accumulated(int32_t{1});
  EXPECT_EQ(accumulated.shift_left(100).or_with(bigint(int32_t{3})).add(bigint(int32_t{1})),
            hex("10000000000000000000000004"));

  const struct {
    const char* value;
    int bits;
  } lengths[] = {{"0", 0},
                 {"1", 1},
                 {"FFFF", 16},
                 {"10000", 17},
                 {"8000000000000000", 64},
                 {"80000000000000000000000000000000", 128}};
  for (const auto& c : lengths) EXPECT_EQ(hex(c.value).bit_length(), c.bits) << c.value;
  EXPECT_EQ(bit_length16(0), 0);
  EXPECT_EQ(bit_length16(0x8000), 16);
  EXPECT_EQ(bit_length16(5), 3);
}

TEST(Bigint, ComparesFromTheMostSignificantLimb) {
  const bigint two64 = hex("10000000000000000"), below = hex("FFFFFFFFFFFFFFFF");
  EXPECT_EQ(bigint_compare(two64, below), 1);
  EXPECT_EQ(bigint_compare(below, two64), -1);
  EXPECT_EQ(bigint_compare(two64, two64), 0);
  EXPECT_TRUE(bigint_greater(two64, below));
  EXPECT_TRUE(bigint_less(below, two64));
  EXPECT_TRUE(bigint_not_equal(below, two64));
  EXPECT_FALSE(bigint_equal(below, two64));
}

TEST(Bigint, FromTextStopsAtTheFirstNonDigit) {
  const struct {
    const char* text;
    int radix;
    const char* expected_hex;
  } cases[] = {
      {"12g4", 10, "C"},
      {"18446744073709551616", 10, "10000000000000000"},
      {"340282366920938463463374607431768211455", 10, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
      {"340282366920938463463374607431768211456", 10, "0"},  // 2^128 wraps
      {"deadBEEF", 16, "DEADBEEF"},
      {"1f", 10, "19"},  // hexadecimal letters count even in radix 10
      {"777", 8, "1FF"},
      {"", 10, "0"},
      {" 12", 10, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bigint().from_text(c.text, c.radix), hex(c.expected_hex)) << c.text;
    const std::u16string wide(c.text, c.text + std::strlen(c.text));
    EXPECT_EQ(bigint().from_text(wide, c.radix), hex(c.expected_hex)) << c.text;
  }
  EXPECT_EQ(bigint(int32_t{9}).from_text(nullptr, 10), bigint());
}

TEST(BigintText, PrintsRightAlignedAndMarksOverflow) {
  const struct {
    bigint value;
    int radix;
    bool lower;
    const char* text;
  } cases[] = {
      {bigint(), 10, false, "0"},
      {hex("10000000000000000"), 10, false, "18446744073709551616"},
      {hex("C6410D7432B92492"), 10, false, "14285714285714285714"},
      {hex("3635C9ADC5DEA00000"), 10, false, "1000000000000000000000"},    // 10^21: 22 digits
      {hex("21E19E0C9BAB2400000"), 10, false, "!0000000000000000000000"},  // 10^22: 23
      {hex("10000000000000000000000000"), 10, false, "!0228229401496703205376"},  // 2^100
      {hex("10000000000000000000000000"), 36, false, "3EWFDNCA0N6LD1GGVFGG"},
      {hex("10000000000000000000000000"), 36, true, "3ewfdnca0n6ld1ggvfgg"},
      {bigint(int32_t{-1}), 16, false, "!FFFFFFFFFFFFFFFFFFFFFF"},
      {hex("DEADBEEFCAFEBABE0123"), 8, false, "!3373576257727257400443"},
      {hex("3FFFFF"), 2, false, "1111111111111111111111"},
      {hex("400000"), 2, false, "!0000000000000000000000"},
      {bigint(int32_t{35}), 36, false, "Z"},
  };
  for (const auto& c : cases) {
    bigint_text text(c.value);
    const char* first = text.format(c.radix, c.lower);
    EXPECT_STREQ(first, c.text);
    EXPECT_EQ(first + std::strlen(first), text.text() + std::strlen(text.text()));
    EXPECT_LE(std::strlen(first), size_t(bigint_text::area_size - 1));
  }
}

TEST(BigintText, RefusesRadixOutsideTheAlphabet) {
  bigint_text text(bigint(int32_t{100}));
  for (int radix : {-5, 0, 1, 37, 1000}) EXPECT_STREQ(text.format(radix), "") << radix;
  EXPECT_STREQ(text.format(10), "100");
  const bigint_text copy = text;
  EXPECT_STREQ(copy.text(), "100");
}

}  // namespace
}  // namespace qr
