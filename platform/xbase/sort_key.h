#pragma once
// Sort keys as bytes: keys of one expression compare with memcmp in the order of their values.
// A number becomes 8 bytes: its IEEE double big-endian with the sign bit set for positive
// numbers and every bit inverted for negative ones (the numeric key form of FoxPro's compound
// indexes). A descending key is the ascending key with every byte inverted.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qr::xbase {

inline constexpr size_t numeric_key_size = 8;

void append_numeric_key(double value, std::string& out);
// The same 8 bytes written at `out`. Inline: every numeric key of every row written comes
// through here.
inline void put_numeric_key(double value, char* out) {
  if (value == 0) value = 0;  // -0 sorts as 0
  uint64_t bits = std::bit_cast<uint64_t>(value);
  bits = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
  for (int i = 0; i < 8; ++i) out[i] = char(uint8_t(bits >> (8 * (7 - i))));
}
// The number back from its 8-byte key (at `key`).
double numeric_key_value(const char* key);
// Inverts every byte from `from` to the end.
void invert_key(std::string& key, size_t from = 0);

}  // namespace qr::xbase
