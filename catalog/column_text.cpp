#include "catalog/column_text.h"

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

int IsAllDigits(const char* text) {
  for (const char* p = text; p && *p; ++p)
    if (*p < '0' || *p > '9') return -1;
  return 0;
}

}  // namespace qr::catalog
