#pragma once
// bigint_text: a bigint printed as digit text in a radix from 2 to 36.
//
// The digits go right-aligned into a fixed area of 23 digit places and a NUL. A value that
// needs more than 22 digits prints as '!' followed by its lowest 22 digits, so an overflow is
// visible and the area is never overrun.

#include "foundation/bigint.h"

namespace qr {

class bigint_text {
 public:
  static constexpr int area_size = 24;

  explicit bigint_text(const bigint& value) : value_(value) {}

  // Writes the digits (alphabet 0-9 then A-Z, or a-z with lower_case) and returns the first;
  // the text lives in this object until the next format. Zero gives "0". A radix outside 2 to
  // 36 gives "".
  const char* format(int radix, bool lower_case = false);
  const char* text() const { return area_ + first_; }

 private:
  bigint value_;
  char area_[area_size] = {};
  int first_ = area_size - 1;  // index of the first digit: an index keeps copies valid
};

}  // namespace qr
