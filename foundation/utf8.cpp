#include "foundation/utf8.h"

namespace qr {

int utf8_sequence_length(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  if ((byte & 0xE0) == 0xC0) return 2;
  if ((byte & 0xF0) == 0xE0) return 3;
  if ((byte & 0xF8) == 0xF0) return 4;
  if ((byte & 0xFC) == 0xF8) return 5;
  if ((byte & 0xFE) == 0xFC) return 6;
  return 1;
}

utf8_decoded utf8_decode_char(const char* bytes) {
  utf8_decoded result;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead == 0) return result;

  const int length = utf8_sequence_length(bytes[0]);
  if (length == 1) {
    result.bytes = 1, result.units = 1, result.unit[0] = lead;
    return result;
  }
  // The lead byte keeps 7 - length bits of the value.
  unsigned value = lead & (0x7Fu >> length);

  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if (next == 0) {
      result.bytes = i, result.units = 1, result.unit[0] = 0xFFFD;
      return result;
    }
    value = (value << 6) | (next & 0x3F);
  }
  result.bytes = length;
  if (length == 4 && value > 0xFFFF && value <= 0x10FFFF) {
    value -= 0x10000;
    result.units = 2;
    result.unit[0] = static_cast<char16_t>(0xD800 | (value >> 10));
    result.unit[1] = static_cast<char16_t>(0xDC00 | (value & 0x3FF));
  } else {
    result.units = 1;
    result.unit[0] = static_cast<char16_t>(value & 0xFFFF);
  }
  return result;
}

int utf8_encode_char(char16_t unit, char* out) {
  if (unit < 0x80) {
    out[0] = static_cast<char>(unit);
    return 1;
  }
  if (unit < 0x800) {
    out[0] = static_cast<char>(0xC0 | (unit >> 6));
    out[1] = static_cast<char>(0x80 | (unit & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (unit >> 12));
  out[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (unit & 0x3F));
  return 3;
}

int utf8_encode_pair(char16_t high, char16_t low, char* out) {
  const unsigned value = 0x10000 + ((unsigned(high) - 0xD800) << 10) + (unsigned(low) - 0xDC00);
  out[0] = static_cast<char>(0xF0 | (value >> 18));
  out[1] = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (value & 0x3F));
  return 4;
}

size_t utf8_encode_units(const char16_t* units, size_t count, char* out) {
  size_t written = 0;
  for (size_t i = 0; i < count; ++i) {
    if (is_high_surrogate(units[i]) && i + 1 < count && is_low_surrogate(units[i + 1])) {
      written += utf8_encode_pair(units[i], units[i + 1], out + written);
      ++i;
    } else {
      written += utf8_encode_char(units[i], out + written);
    }
  }
  return written;
}

void replace_lone_surrogates(std::u16string& units) {
  for (size_t i = 0; i < units.size(); ++i) {
    if (is_high_surrogate(units[i]) && i + 1 < units.size() && is_low_surrogate(units[i + 1]))
      ++i;
    else if (is_high_surrogate(units[i]) || is_low_surrogate(units[i]))
      units[i] = u'\uFFFD';
  }
}

}  // namespace qr
