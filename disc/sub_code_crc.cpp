/*
 * Runs a bitwise CRC register over the bytes, without a table; an empty input gives 0.
 */
#include "disc/sub_code_crc.h"

namespace qr::disc {

uint16_t sub_code_crc(const uint8_t* data, size_t length) {
  uint16_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    crc ^= uint16_t(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

}  // namespace qr::disc
