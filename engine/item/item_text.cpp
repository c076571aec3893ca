#include "engine/item/item_text.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/bundle/transport_record.h"

namespace qr::engine {

std::vector<uint8_t> utf16le_block(const unistr& text) {
  // Every item stored writes its path and properties this way: the units go whole where the
  // host keeps them in the same order, rather than a byte at a time.
  const std::u16string_view units = text.view();
  std::vector<uint8_t> out(2 * units.size() + 2);  // ends in the NUL unit
  if constexpr (std::endian::native == std::endian::little) {
    if (!units.empty()) std::memcpy(out.data(), units.data(), 2 * units.size());
  } else {
    for (size_t i = 0; i < units.size(); ++i) {
      out[2 * i] = uint8_t(units[i]);
      out[2 * i + 1] = uint8_t(units[i] >> 8);
    }
  }
  return out;
}

unistr text_of_utf16le(const uint8_t* data, size_t size) {
  // Every item's path and properties come this way: the units are taken whole where the host
  // keeps them in the same order, rather than one by one into a growing string.
  thread_local std::u16string text;
  text.resize(size / 2);
  if constexpr (std::endian::native == std::endian::little) {
    if (!text.empty()) std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
  } else {
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
  }
  const std::u16string_view units(text);
  return unistr(units.substr(0, units.find(u'\0')));
}

int64_t stamp_seconds(const datetime& stamp) {
  const file_time t = stamp_file_time(stamp);
  return t == 0 ? 0 : unix_from_file_time(t).seconds;
}

std::string format_text(const char* format, ...) {
  // Most texts (an item's index line, its size and time) fit the buffer on the stack, and are
  // formatted once; a longer one is formatted again into a string of its length.
  char fits[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(fits, sizeof fits, format, args);
  va_end(args);
  std::string out;
  if (n > 0 && size_t(n) < sizeof fits) {
    out.assign(fits, size_t(n));
  } else if (n > 0) {
    out.assign(size_t(n), '\0');
    std::vsnprintf(out.data(), out.size() + 1, format, again);
  }
  va_end(again);
  return out;
}

bool utf16_text_whole(const uint8_t* bytes, int length) {
  if (length < 2 || length % 2 != 0) return false;
  for (int i = 0; i + 2 < length; i += 2)
    if (bytes[i] == 0 && bytes[i + 1] == 0) return false;
  return bytes[length - 2] == 0 && bytes[length - 1] == 0;
}

bool item_names_agree(std::string_view item_name, size_t name_room, const unistr& path) {
  if (item_name.size() + 1 >= name_room) return true;
  return unistr(bundle::item_path_without_tag(std::string(item_name).c_str())) == path;
}

}  // namespace qr::engine
