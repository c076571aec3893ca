#include "foundation/text_stream.h"

#include <algorithm>
#include <cstring>

namespace qr {

bool text_stream::next_byte(int& byte) {
  if (!held_.empty()) {
    byte = static_cast<unsigned char>(held_.front());
    held_.erase(0, 1);
    return true;
  }
  unsigned char b;
  if (!inner_ || inner_->read(&b, 1) != 1) return false;
  byte = b;
  return true;
}

bool text_stream::next_unit(char16_t& unit) {
  if (encoding_ == encoding::unknown) {
    unsigned char mark[2];
    const size_t got = inner_ ? inner_->read(mark, 2) : 0;
    if (got == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
      encoding_ = encoding::utf16_le;
    } else if (got == 2 && mark[0] == 0xFE && mark[1] == 0xFF) {
      encoding_ = encoding::utf16_be;
    } else {
      encoding_ = encoding::utf8;
      held_.assign(reinterpret_cast<const char*>(mark), got);
    }
  }
  int first, second;
  if (encoding_ != encoding::utf8) {
    if (!next_byte(first) || !next_byte(second)) return false;
    unit = encoding_ == encoding::utf16_le ? char16_t(second << 8 | first)
                                           : char16_t(first << 8 | second);
    return true;
  }
  if (!next_byte(first)) return false;
  int trail = 0;
  unsigned value = unsigned(first);
  if ((first & 0xE0) == 0xC0)
    trail = 1, value = first & 0x1F;
  else if ((first & 0xF0) == 0xE0)
    trail = 2, value = first & 0x0F;
  else if ((first & 0xF8) == 0xF0)
    trail = 3, value = first & 0x07;
  else if ((first & 0xFC) == 0xF8)
    trail = 4, value = first & 0x03;
  else if ((first & 0xFE) == 0xFC)
    trail = 5, value = first & 0x01;
  for (int i = 0; i < trail && next_byte(second); ++i) value = value << 6 | (second & 0x3F);
  unit = char16_t(value & 0xFFFF);
  return true;
}

size_t text_stream::raw_read(void* buffer, size_t length) {
  char16_t unit;
  while (pending_.size() < length && next_unit(unit))
    pending_.append(reinterpret_cast<const char*>(&unit), sizeof unit);
  const size_t n = std::min(length, pending_.size());
  std::memcpy(buffer, pending_.data(), n);
  pending_.erase(0, n);
  return n;
}

char16_t* text_stream::read_line(char16_t* buffer, size_t count) {
  size_t n = 0;
  bool read_any = false;
  char16_t unit;
  while (n < count && read(&unit, sizeof unit) == sizeof unit) {
    read_any = true;
    if (unit == u'\r' || unit == u'\n') break;
    buffer[n++] = unit;
  }
  if (!read_any) return nullptr;
  buffer[n] = 0;
  return buffer;
}

}  // namespace qr
