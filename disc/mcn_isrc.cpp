/*
 * Checks catalogue number and ISRC texts and converts them to and from their packed 8-byte form.
 * Both kinds share the nibble helpers for their digits; the ISRC's first five characters go
 * through the 6-bit code functions. Packing does not validate, so a text should pass its check
 * first.
 */
#include "disc/mcn_isrc.h"

#include <cctype>

namespace qr::disc {
namespace {

bool all_digits(const std::string& text, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// Digits as nibbles from `at`, high nibble first.
void put_nibbles(uint8_t* out, const char* digits, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t nibble = uint8_t(digits[i] & 0x0F);
    // Nibbles are OR-ed in, so the target bytes must start at zero; both packers begin with a
    // cleared array.
    out[i / 2] |= i % 2 ? nibble : uint8_t(nibble << 4);
  }
}

std::string get_nibbles(const uint8_t* in, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t nibble = i % 2 ? in[i / 2] & 0x0F : in[i / 2] >> 4;
    // The remainder keeps the result a digit for nibbles above 9: 12 reads as "2".
    text += char('0' + nibble % 10);
  }
  return text;
}

}  // namespace

bool mcn_text_valid(const std::string& text) {
  return text.size() == mcn_length && all_digits(text, 0, mcn_length);
}

bool isrc_text_valid(const std::string& text) {
  if (text.size() != isrc_length) return false;
  for (size_t i = 0; i < 5; ++i)
    if (!std::isalnum(static_cast<unsigned char>(text[i]))) return false;
  return all_digits(text, 5, isrc_length);
}

packed_code pack_mcn(const uint8_t* digits) {
  packed_code packed{};
  put_nibbles(packed.data(), reinterpret_cast<const char*>(digits), mcn_length);
  return packed;
}

std::string unpack_mcn(const uint8_t* packed) { return get_nibbles(packed, mcn_length); }

uint8_t isrc_code(char c) {
  // "0" is 48 and gives 64 % 64 = 0; "A" is 65 and gives 81 % 64 = 17, which "a" reaches as 97 -
  // 16.
  if (std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'Z'))
    return uint8_t((c + 16) % 64);
  if (c >= 'a' && c <= 'z') return uint8_t((c - 16) % 64);
  return 0;
}

char isrc_char(uint8_t code) {
  if (code <= 9) return char('0' + code);
  if (code >= 17 && code <= 42) return char('A' + code - 17);
  // unpack_isrc still appends this character, so its text keeps 12 characters but fails
  // isrc_text_valid.
  return '\0';
}

packed_code pack_isrc(const char* text) {
  packed_code packed{};
  uint8_t c[5];
  for (int i = 0; i < 5; ++i) c[i] = isrc_code(text[i]);
  // Four codes fill three bytes and the fifth takes the top 6 bits of the next. "US" has codes 37
  // and 35, so the first byte is 148 | 2 = 150.
  packed[0] = uint8_t(c[0] << 2 | c[1] >> 4);
  packed[1] = uint8_t(c[1] << 4 | c[2] >> 2);
  packed[2] = uint8_t(c[2] << 6 | c[3]);
  packed[3] = uint8_t(c[4] << 2);
  // Seven digits end in the high nibble of byte 7; its low nibble stays 0.
  put_nibbles(&packed[4], text + 5, 7);
  return packed;
}

std::string unpack_isrc(const uint8_t* packed) {
  const uint8_t codes[5] = {uint8_t(packed[0] >> 2),
                            uint8_t((packed[0] & 0x03) << 4 | packed[1] >> 4),
                            uint8_t((packed[1] & 0x0F) << 2 | packed[2] >> 6),
                            uint8_t(packed[2] & 0x3F), uint8_t(packed[3] >> 2)};
  std::string text;
  for (uint8_t code : codes) text += isrc_char(code);
  return text + get_nibbles(&packed[4], 7);
}

}  // namespace qr::disc
