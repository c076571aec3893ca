#include "catalog/column_text.h"

#include <cstring>

namespace qr::catalog {

std::string_view fit_column(std::string_view text, size_t width) {
  if (text.size() <= width) return text;
  size_t end = width;
  // Step back over continuation bytes to the start of the sequence that would be cut.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string_view trim_trailing_blanks(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

int IsAllDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return -1;
  return 0;
}

bool fits_width(int64_t value, int width) {
  int digits = value < 0 ? 2 : 1;  // the sign and the last digit
  for (int64_t rest = value / 10; rest != 0; rest /= 10) ++digits;
  return digits <= width;
}

int64_t clamp_to_width(int64_t value, int width) {
  if (width <= 0) return 0;
  int64_t largest = 9;
  for (int i = 1; i < width && largest < INT64_MAX / 10; ++i) largest = largest * 10 + 9;
  const int64_t smallest = -(largest / 10);
  return value > largest ? largest : value < smallest ? smallest : value;
}

void put_record_text(char* region, size_t size, std::string_view text, size_t limit) {
  const std::string_view fitted = fit_column(text, limit < size ? limit : size);
  std::memcpy(region, fitted.data(), fitted.size());
  std::memset(region + fitted.size(), 0, size - fitted.size());
}

}  // namespace qr::catalog
