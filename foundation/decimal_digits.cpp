#include "foundation/decimal_digits.h"

namespace qr {
namespace {

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

char* put_digits(char* position, uint64_t value, int n, bool drop_trailing_zeros) {
  for (int i = n - 1; i >= 0; --i) {
    position[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  if (!drop_trailing_zeros) return position + (n > 0 ? n : 0);
  char* end = position;
  for (int i = 0; i < n; ++i)
    if (position[i] != '0') end = position + i + 1;
  return end;
}

int64_t take_digits(const char*& cursor, int n, bool allow_sign, bool scale) {
  if (n > 18) n = 18;  // 18 digits always fit 64 bits
  const bool negative = allow_sign && *cursor == '-';
  while (*cursor && !is_digit(*cursor)) ++cursor;
  int64_t value = 0;
  int read = 0;
  for (; read < n && is_digit(*cursor); ++read, ++cursor) value = value * 10 + (*cursor - '0');
  if (scale)
    for (; read < n; ++read) value *= 10;
  return negative ? -value : value;
}

}  // namespace qr
