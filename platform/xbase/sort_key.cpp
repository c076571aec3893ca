#include "platform/xbase/sort_key.h"

#include <bit>
#include <cstdint>

namespace qr::xbase {

void append_numeric_key(double value, std::string& out) {
  char bytes[numeric_key_size];
  put_numeric_key(value, bytes);
  out.append(bytes, sizeof bytes);
}

double numeric_key_value(const char* key) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | uint8_t(key[i]);
  bits = (bits >> 63) ? bits & ~(uint64_t(1) << 63) : ~bits;
  return std::bit_cast<double>(bits);
}

void invert_key(std::string& key, size_t from) {
  for (size_t i = from; i < key.size(); ++i) key[i] = char(~uint8_t(key[i]));
}

}  // namespace qr::xbase
