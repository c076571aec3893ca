#pragma once
// Binary-coded decimal as the CD sub-channels carry their numbers: a value 0-99 becomes its
// two decimal digits in the two nibbles. Values outside 0-99 (the POINT codes A0h-A2h, the
// lead-out track AAh) travel unchanged, so reading back leaves any byte that is not valid BCD
// as it is.
#include <cstdint>

namespace qr::disc {

inline uint8_t to_bcd(int value) {
  return value >= 0 && value <= 99 ? uint8_t((value / 10) << 4 | value % 10) : uint8_t(value);
}

inline bool is_bcd(uint8_t byte) { return (byte & 0x0F) <= 9 && byte < 0xA0; }

inline int from_bcd(uint8_t byte) { return is_bcd(byte) ? (byte >> 4) * 10 + (byte & 0x0F) : byte; }

}  // namespace qr::disc
