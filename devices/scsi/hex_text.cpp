/*
 * Converts between mode bytes and hexadecimal text; digit_value's -1 both rejects a stray
 * character and ends a byte after one digit.
 */
#include "devices/scsi/hex_text.h"

#include <cstdio>

namespace qr {
namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<uint8_t> parse_hex_bytes(const std::string& text, size_t maximum) {
  std::vector<uint8_t> bytes;
  size_t i = 0;
  while (bytes.size() < maximum) {
    while (i < text.size() && blank(text[i])) ++i;
    if (i >= text.size()) break;
    int value = digit_value(text[i++]);
    if (value < 0) return {};
    // "1a" gives 1 << 4 | 10 = 1Ah, while "1 a" gives two bytes, 01h and 0Ah.
    if (i < text.size() && digit_value(text[i]) >= 0) value = value << 4 | digit_value(text[i++]);
    bytes.push_back(uint8_t(value));
  }
  return bytes;
}

std::string format_hex_bytes(const std::vector<uint8_t>& bytes, size_t size) {
  std::string text;
  char pair[4];
  // A pass adds at most three characters: with size 9, three bytes make 8, leaving room for a
  // terminator.
  for (size_t i = 0; i < bytes.size() && text.size() + 3 < size; ++i) {
    std::snprintf(pair, sizeof pair, i ? " %02x" : "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

}  // namespace qr
