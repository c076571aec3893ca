#pragma once
// bigint: the unsigned 128-bit integer of file sizes, byte totals and offsets.
//
// The value is eight 16-bit limbs, least significant first (16 bytes); records that embed a
// size keep it in this form. Addition, subtraction, multiplication and left shifts are modulo
// 2^128 by definition; division is exact for every non-zero divisor.

#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace qr {

class bigint {
 public:
  static constexpr int limb_count = 8;

  constexpr bigint() = default;
  constexpr bigint(uint16_t value) : limbs{value} {}
  constexpr bigint(uint32_t value) : limbs{uint16_t(value), uint16_t(value >> 16)} {}
  // Sign-extended over all 128 bits: -1 gives 2^128 - 1.
  constexpr bigint(int32_t value) : bigint(uint32_t(value)) {
    if (value < 0)
      for (int i = 2; i < limb_count; ++i) limbs[i] = 0xFFFF;
  }
  constexpr bigint(uint64_t value) : bigint(uint32_t(value >> 32), uint32_t(value)) {}
  // The low 64 bits from a high and a low 32-bit half; bits 64 to 127 are zero.
  constexpr bigint(uint32_t high, uint32_t low)
      : limbs{uint16_t(low), uint16_t(low >> 16), uint16_t(high), uint16_t(high >> 16)} {}

  bigint& assign(const bigint& other) { return *this = other; }

  // In-place arithmetic, each returning the object.
  bigint& add(const bigint& other);
  bigint& subtract(const bigint& other);
  bigint& multiply(const bigint& other);
  bigint& or_with(const bigint& other);
  // n of 128 or more gives 0; n of 0 or less leaves the value.
  bigint& shift_left(int n);

  // Significant bits: 0 for zero, 128 for values with the top bit set.
  int bit_length() const;
  bool is_zero() const { return bit_length() == 0; }

  // Sets the value from digit text: '0'-'9' count 0-9, 'a'-'f' and 'A'-'F' count 10-15, and
  // any other character ends the text; each digit makes value * radix + digit (modulo 2^128).
  // Digits are not checked against the radix. Null text gives 0.
  bigint& from_text(const char* text, int radix);
  bigint& from_text(std::u16string_view text, int radix);

  uint32_t low32() const { return uint32_t(limbs[0]) | uint32_t(limbs[1]) << 16; }
  uint64_t low64() const { return uint64_t(high32_of_low64()) << 32 | low32(); }
  // True when the value fits 64 bits, so low64() is the whole value.
  bool fits64() const { return bit_length() <= 64; }

  uint16_t limbs[limb_count] = {};

 private:
  uint32_t high32_of_low64() const { return uint32_t(limbs[2]) | uint32_t(limbs[3]) << 16; }
};

static_assert(sizeof(bigint) == 16, "a bigint is embedded in records as 16 bytes");

// The value zero, for callers that want a named constant.
inline constexpr bigint bigint_zero{};

bigint bigint_sum(const bigint& a, const bigint& b);
bigint bigint_product(const bigint& a, const bigint& b);
bigint bigint_or(const bigint& a, const bigint& b);
bigint bigint_shifted_left(const bigint& a, int n);

// -1, 0 or 1, comparing from the most significant limb.
int bigint_compare(const bigint& a, const bigint& b);
bool bigint_equal(const bigint& a, const bigint& b);
bool bigint_not_equal(const bigint& a, const bigint& b);
bool bigint_less(const bigint& a, const bigint& b);
bool bigint_greater(const bigint& a, const bigint& b);

// Significant bits of a 16-bit value (0 for 0).
int bit_length16(uint16_t value);

// Quotient and remainder of a / b; either output may be null and may be a or b. Returns
// result_done, or result_not_done for division by zero, which sets the given outputs to
// 2^64 - 1 (as callers of this system have always seen it).
int bigint_divmod(const bigint& a, const bigint& b, bigint* quotient, bigint* remainder);

inline bool operator==(const bigint& a, const bigint& b) { return bigint_equal(a, b); }
void PrintTo(const bigint& value, std::ostream* os);  // readable test output (hexadecimal)

}  // namespace qr
