#include "engine/bundle/volume_header.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "foundation/hex_digit.h"

namespace qr::bundle {
namespace {

// The key-check text padded with one zero byte to a cipher block.
void key_check_block(uint8_t (&block)[8]) {
  std::memset(block, 0, sizeof block);
  std::memcpy(block, key_check_text, key_check_length);
}

// The "ek=" digits the key makes, in lower case as the writer puts them.
std::string key_check_digits(const blowfish& cipher) {
  uint8_t block[8];
  key_check_block(block);
  cipher.encrypt(block, block, sizeof block);
  char hex[key_check_hex_digits + 1];
  for (size_t i = 0; i < sizeof block; ++i) std::snprintf(hex + 2 * i, 3, "%02x", block[i]);
  return std::string(hex, key_check_hex_digits);
}

}  // namespace

void build_volume_header(const volume_fields& fields, const blowfish* cipher,
                         uint8_t (&payload)[volume_header_size]) {
  std::memset(payload, 0, sizeof payload);
  const std::string windir = fields.windir.substr(0, max_windir);
  const std::string id = fields.job_key.substr(0, 8);
  char* text = reinterpret_cast<char*>(payload);
  // The longest text (260 + 16 + 8 + the fixed parts) stays far below the block, and
  // snprintf never writes past it in any case.
  if (cipher != nullptr && cipher->keyed()) {
    std::snprintf(text, volume_header_size, volume_text_keyed, fields.disaster_recovery,
                  windir.c_str(), key_check_digits(*cipher).c_str(), id.c_str());
  } else {
    std::snprintf(text, volume_header_size, volume_text_plain, fields.disaster_recovery,
                  windir.c_str(), id.c_str());
  }
}

std::string volume_field(const uint8_t* payload, size_t size, std::string_view field) {
  const std::string_view text(reinterpret_cast<const char*>(payload),
                              strnlen(reinterpret_cast<const char*>(payload), size));
  const size_t at = text.find(field);
  if (at == std::string_view::npos) return {};
  const std::string_view rest = text.substr(at + field.size());
  return std::string(rest.substr(0, rest.find('\n')));
}

bool volume_enciphered(const uint8_t* payload, size_t size) {
  // Looked for at a line's start, so a Windows folder holding "ek=" is not taken for it.
  return !volume_field(payload, size, std::string("\n ") + volume_field_key_check).empty();
}

bool volume_key_matches(const uint8_t* payload, size_t size, const blowfish& cipher) {
  const std::string digits = volume_field(payload, size, volume_field_key_check);
  if (digits.size() < key_check_hex_digits) return false;
  uint8_t block[8];
  for (size_t i = 0; i < sizeof block; ++i) {
    const int high = hex_digit_value(char32_t(uint8_t(digits[2 * i])));
    const int low = hex_digit_value(char32_t(uint8_t(digits[2 * i + 1])));
    if (high < 0 || low < 0) return false;
    block[i] = uint8_t(high << 4 | low);
  }
  if (cipher.decrypt(block, block, sizeof block) != 0) return false;
  return strncasecmp(reinterpret_cast<const char*>(block), key_check_text, key_check_length) == 0;
}

key_check_verdict judge_key_check(const uint8_t* payload, size_t size, const blowfish& cipher) {
  if (volume_key_matches(payload, size, cipher)) return key_check_verdict::opens;
  // A set without a check is not the key's.
  if (!volume_enciphered(payload, size)) return key_check_verdict::other_key;
  // Two digits: one byte of the header changed, or one of the check's bytes.
  constexpr size_t most_damaged = 2;
  const std::string held = volume_field(payload, size, volume_field_key_check);
  const std::string own = key_check_digits(cipher);
  size_t apart = held.size() > own.size() ? held.size() - own.size() : own.size() - held.size();
  for (size_t i = 0; i < std::min(held.size(), own.size()); ++i)
    apart += std::tolower(uint8_t(held[i])) != own[i];
  if (apart <= most_damaged) return key_check_verdict::damaged;
  const bool well_formed =
      held.size() == key_check_hex_digits &&
      std::all_of(held.begin(), held.end(),
                  [](char c) { return hex_digit_value(char32_t(uint8_t(c))) >= 0; });
  return well_formed ? key_check_verdict::other_key : key_check_verdict::unreadable;
}

}  // namespace qr::bundle
