/*
 * Turns raw device bytes into text: a spaced hexadecimal dump, and INQUIRY fields without their
 * padding.
 */
#include "devices/scsi/scsi_bytes.h"

namespace qr {

std::string hex_text(const uint8_t* bytes, size_t n) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(n * 3);
  for (size_t i = 0; i < n; ++i) {
    if (i) text += ' ';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}

std::string trimmed_text(const uint8_t* bytes, size_t n) {
  size_t begin = 0;
  while (begin < n && bytes[begin] == ' ') ++begin;
  // Stops at begin, so a field of blanks gives an empty text.
  size_t end = n;
  while (end > begin && (bytes[end - 1] == ' ' || bytes[end - 1] == 0)) --end;
  return std::string(reinterpret_cast<const char*>(bytes) + begin, end - begin);
}

}  // namespace qr
