#include "foundation/bigint.h"

#include <cstdio>
#include <ostream>

#include "foundation/results.h"

namespace qr {
namespace {

// The compiler's 128-bit integer does the arithmetic; the limbs stay the stored form.
__extension__ typedef unsigned __int128 u128;

u128 wide(const bigint& value) {
  u128 result = 0;
  for (int i = bigint::limb_count - 1; i >= 0; --i) result = result << 16 | value.limbs[i];
  return result;
}

bigint narrow(u128 value) {
  bigint result;
  for (uint16_t& limb : result.limbs) {
    limb = static_cast<uint16_t>(value);
    value >>= 16;
  }
  return result;
}

template <typename Char>
bigint& parse_digits(bigint& target, const Char* text, size_t length, int radix) {
  u128 value = 0;
  const u128 multiplier = wide(bigint(int32_t(radix)));
  for (size_t i = 0; i < length; ++i) {
    const Char ch = text[i];
    unsigned digit;
    if (ch >= '0' && ch <= '9')
      digit = unsigned(ch - '0');
    else if (ch >= 'a' && ch <= 'f')
      digit = unsigned(ch - 'a' + 10);
    else if (ch >= 'A' && ch <= 'F')
      digit = unsigned(ch - 'A' + 10);
    else
      break;
    value = value * multiplier + digit;
  }
  return target = narrow(value);
}

}  // namespace

bigint& bigint::add(const bigint& other) { return *this = narrow(wide(*this) + wide(other)); }
bigint& bigint::subtract(const bigint& other) { return *this = narrow(wide(*this) - wide(other)); }
bigint& bigint::multiply(const bigint& other) { return *this = narrow(wide(*this) * wide(other)); }

bigint& bigint::or_with(const bigint& other) {
  for (int i = 0; i < limb_count; ++i) limbs[i] |= other.limbs[i];
  return *this;
}

bigint& bigint::shift_left(int n) {
  if (n <= 0) return *this;
  return *this = n >= 128 ? bigint() : narrow(wide(*this) << n);
}

int bigint::bit_length() const {
  for (int i = limb_count - 1; i >= 0; --i)
    if (limbs[i]) return 16 * i + bit_length16(limbs[i]);
  return 0;
}

bigint& bigint::from_text(const char* text, int radix) {
  size_t length = 0;
  if (text)
    while (text[length]) ++length;
  return parse_digits(*this, text, length, radix);
}

bigint& bigint::from_text(std::u16string_view text, int radix) {
  return parse_digits(*this, text.data(), text.size(), radix);
}

bigint bigint_sum(const bigint& a, const bigint& b) { return bigint(a).add(b); }
bigint bigint_product(const bigint& a, const bigint& b) { return bigint(a).multiply(b); }
bigint bigint_or(const bigint& a, const bigint& b) { return bigint(a).or_with(b); }
bigint bigint_shifted_left(const bigint& a, int n) { return bigint(a).shift_left(n); }

int bigint_compare(const bigint& a, const bigint& b) {
  for (int i = bigint::limb_count - 1; i >= 0; --i)
    if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
  return 0;
}

bool bigint_equal(const bigint& a, const bigint& b) { return bigint_compare(a, b) == 0; }
bool bigint_not_equal(const bigint& a, const bigint& b) { return bigint_compare(a, b) != 0; }
bool bigint_less(const bigint& a, const bigint& b) { return bigint_compare(a, b) < 0; }
bool bigint_greater(const bigint& a, const bigint& b) { return bigint_compare(a, b) > 0; }

int bit_length16(uint16_t value) {
  int n = 0;
  for (; value; value >>= 1) ++n;
  return n;
}

int bigint_divmod(const bigint& a, const bigint& b, bigint* quotient, bigint* remainder) {
  const u128 divisor = wide(b);
  if (divisor == 0) {
    const bigint all_ones_64(~uint64_t(0));
    if (quotient) *quotient = all_ones_64;
    if (remainder) *remainder = all_ones_64;
    return result_not_done;
  }
  const u128 dividend = wide(a);
  const bigint q = narrow(dividend / divisor), r = narrow(dividend % divisor);
  if (quotient) *quotient = q;
  if (remainder) *remainder = r;
  return result_done;
}

void PrintTo(const bigint& value, std::ostream* os) {
  *os << "0x";
  for (int i = bigint::limb_count - 1; i >= 0; --i) {
    char limb[8];
    std::snprintf(limb, sizeof limb, "%04X", unsigned(value.limbs[i]));
    *os << limb << (i ? "_" : "");
  }
}

}  // namespace qr
