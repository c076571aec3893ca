#pragma once
// The CRC of the CD sub-code: CRC-16 with the polynomial x^16 + x^12 + x^5 + 1 (1021h),
// initial value 0, most significant bit first. It guards the Q channel of every block and each
// CD-TEXT pack; where the disc carries it inverted the caller inverts it.
#include <cstddef>
#include <cstdint>

namespace qr::disc {

uint16_t sub_code_crc(const uint8_t* data, size_t length);

}  // namespace qr::disc
