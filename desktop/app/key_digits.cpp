/*
 * Writes a text as the decimal digits of each byte's low seven bits, and reads the three-digit
 * form back, refusing malformed code.
 */
#include "desktop/app/key_digits.h"

#include <cstdio>

namespace qr::desktop {

std::string digit_code(std::string_view text, digit_form form) {
  std::string out;
  for (const char c : text) {
    const int v = static_cast<unsigned char>(c) & 0x7f;
    char digits[4];
    // Only 10 in the key form goes unpadded: there 10 gives "10", while 9 gives "009" and 65 gives
    // "065".
    const bool padded = form == digit_form::three_digit_form || v != 10;
    std::snprintf(digits, sizeof digits, padded ? "%03d" : "%d", v);
    out += digits;
  }
  return out;
}

std::optional<std::string> decode_three_digits(std::string_view code) {
  if (code.size() % 3 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < code.size(); i += 3) {
    int v = 0;
    for (size_t k = i; k < i + 3; ++k) {
      if (code[k] < '0' || code[k] > '9') return std::nullopt;
      v = v * 10 + (code[k] - '0');
    }
    if (v > 127) return std::nullopt;
    out += char(v);
  }
  return out;
}

}  // namespace qr::desktop
