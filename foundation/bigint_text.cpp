#include "foundation/bigint_text.h"

namespace qr {
namespace {

const char upper_digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char lower_digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

}  // namespace

const char* bigint_text::format(int radix, bool lower_case) {
  first_ = area_size - 1;
  area_[first_] = '\0';
  if (radix < 2 || radix > 36) return text();
  const char* alphabet = lower_case ? lower_digits : upper_digits;

  bigint rest = value_;
  const bigint base(int32_t{radix});
  do {
    bigint digit;
    bigint_divmod(rest, base, &rest, &digit);
    if (first_ == 1) {  // the leftmost place: mark the overflow instead of the digit
      area_[--first_] = '!';
      break;
    }
    area_[--first_] = alphabet[digit.limbs[0]];
  } while (!rest.is_zero());
  return text();
}

}  // namespace qr
