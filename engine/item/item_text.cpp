#include "engine/item/item_text.h"

#include <cstdarg>
#include <cstdio>

namespace qr::engine {

std::vector<uint8_t> utf16le_block(const unistr& text) {
  std::vector<uint8_t> out;
  out.reserve(2 * text.size() + 2);
  for (char16_t c : text.view()) {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

unistr text_of_utf16le(const uint8_t* data, size_t size) {
  std::u16string text;
  text.reserve(size / 2);
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t c = char16_t(data[i] | data[i + 1] << 8);
    if (c == 0) break;
    text.push_back(c);
  }
  return unistr(std::u16string_view(text));
}

int64_t stamp_seconds(const datetime& stamp) {
  const file_time t = stamp_file_time(stamp);
  return t == 0 ? 0 : unix_from_file_time(t).seconds;
}

std::string format_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}

}  // namespace qr::engine
