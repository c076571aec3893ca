/*
 * Converts numbers to and from bytes by shifting, so results do not depend on the host's byte
 * order or on pointer alignment. The 32-bit readers build on pack_bytes, the 32-bit writers on
 * byte_of and its mirror, and the both-order writers chain the single-order ones. Nothing checks
 * buffer lengths, so callers must supply enough bytes.
 */
#include "disc/disc_bytes.h"

#include <cstdio>
#include <cstring>

namespace qr::disc {

uint32_t pack_bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  // Each byte is widened first: as a plain int, a b3 of 80h or more would be shifted into the sign
  // bit.
  return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}

uint32_t pack_bytes_reversed(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return pack_bytes(b3, b2, b1, b0);
}

uint8_t byte_of(uint32_t value, int n) {
  return n < 0 || n > 3 ? 0 : uint8_t(value >> (8 * n));
}

uint8_t byte_of_mirrored(uint32_t value, int n) {
  return n < 0 || n > 3 ? 0 : uint8_t(value >> (8 * (3 - n)));
}

uint16_t read_be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t read_be32(const uint8_t* p) { return pack_bytes(p[3], p[2], p[1], p[0]); }
uint16_t read_le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t read_le32(const uint8_t* p) { return pack_bytes(p[0], p[1], p[2], p[3]); }

void write_le16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void write_be16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

void write_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = byte_of(v, i);
}

void write_be32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = byte_of_mirrored(v, i);
}

void write_both16(uint8_t* p, uint16_t v) {
  write_le16(p, v);
  write_be16(p + 2, v);
}

void write_both32(uint8_t* p, uint32_t v) {
  write_le32(p, v);
  write_be32(p + 4, v);
}

// 2049 bytes in blocks of 2048 give (2049 + 2047) / 2048 = 2.
uint64_t blocks_for_bytes(uint64_t a, uint64_t b) { return b == 0 ? 0 : (a + b - 1) / b; }

uint32_t speed_factor(uint32_t kilobytes_per_second) {
  if (kilobytes_per_second == 0) return 0;
  // 1411 / 176.4 is just under 8, cut to 7, then raised to 8; 176 gives 0, which is even and
  // stays.
  uint32_t factor = uint32_t(double(kilobytes_per_second) / 176.4);
  if (factor % 2 != 0) ++factor;
  return factor;
}

void clear_command_block(uint8_t* cdb) { std::memset(cdb, 0, 16); }

bool any_byte_differs(const uint8_t* p, size_t n, uint8_t value) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != value) return true;
  return false;
}

void split_frames(uint32_t frames, uint16_t& minutes, uint16_t& seconds, uint16_t& frame) {
  // 4500 is 60 x 75. 10000 frames split into 2, 13 and 25; minutes do not wrap at 60.
  minutes = uint16_t(frames / 4500);
  seconds = uint16_t((frames / 75) % 60);
  frame = uint16_t(frames % 75);
}

std::string frames_text(uint32_t frames) {
  uint16_t m, s, f;
  split_frames(frames, m, s, f);
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(m), unsigned(s), unsigned(f));
  return text;
}

}  // namespace qr::disc
