/*
 * Converts signed 32-bit integers to and from four little-endian bytes, using unsigned shifts so
 * host byte order does not matter.
 */
#include "devices/remote/remote_wire.h"

namespace qr::dev::wire {

void put_int(uint8_t* out, int32_t value) {
  const auto v = uint32_t(value);
  for (int i = 0; i < int_size; ++i) out[i] = uint8_t(v >> (8 * i));
}

int32_t get_int(const uint8_t* in) {
  uint32_t v = 0;
  for (int i = 0; i < int_size; ++i) v |= uint32_t(in[i]) << (8 * i);
  return int32_t(v);
}

}  // namespace qr::dev::wire
