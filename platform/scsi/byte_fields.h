#pragma once
// Big-endian fields of CDBs, mode pages and element descriptors, and the little-endian words
// of tape images.

#include <cstddef>
#include <cstdint>

namespace qr::scsi {

// Stores the low n bytes of `value`, most significant first.
inline void put_be(uint8_t* bytes, size_t n, int64_t value) {
  for (size_t i = n; i-- > 0; value >>= 8) bytes[i] = uint8_t(value);
}

// Reads n bytes (at most 8), most significant first.
inline uint64_t get_ube(const uint8_t* bytes, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | bytes[i];
  return v;
}

// Reads n bytes (1 to 8), most significant first, sign-extended from the first byte's top bit.
inline int64_t get_be(const uint8_t* bytes, size_t n) {
  uint64_t v = get_ube(bytes, n);
  if (n < 8 && (bytes[0] & 0x80)) v |= ~uint64_t(0) << (8 * n);
  return int64_t(v);
}

}  // namespace qr::scsi
