#pragma once
// Byte-order, address and size helpers shared by the drive, writer and image code. ISO 9660
// keeps many numbers in both byte orders one after the other ("both-byte order"): the
// little-endian copy first, then the big-endian one.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qr::disc {

// b0 + b1 x 256 + b2 x 65536 + b3 x 16777216, and the same with the bytes in reverse order.
uint32_t pack_bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3);
uint32_t pack_bytes_reversed(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3);

// Byte n of a value counted from the lowest (0) or from the highest (0); 0 for n above 3.
uint8_t byte_of(uint32_t value, int n);
uint8_t byte_of_mirrored(uint32_t value, int n);

uint16_t read_be16(const uint8_t* p);
uint32_t read_be32(const uint8_t* p);
uint16_t read_le16(const uint8_t* p);
uint32_t read_le32(const uint8_t* p);
void write_le16(uint8_t* p, uint16_t v);
void write_be16(uint8_t* p, uint16_t v);
void write_le32(uint8_t* p, uint32_t v);
void write_be32(uint8_t* p, uint32_t v);
// Both-byte-order fields: 4 bytes (16-bit value) and 8 bytes (32-bit value).
void write_both16(uint8_t* p, uint16_t v);
void write_both32(uint8_t* p, uint32_t v);

// a / b rounded up; 0 when b is 0.
uint64_t blocks_for_bytes(uint64_t a, uint64_t b);

// The drive speed factor of a rate in kilobytes per second: rate / 176.4 truncated, an odd
// result raised by one; 0 for 0.
uint32_t speed_factor(uint32_t kilobytes_per_second);

// Zeroes a 16-byte command block.
void clear_command_block(uint8_t* cdb);

// True when some byte of [p, p + n) differs from `value`.
bool any_byte_differs(const uint8_t* p, size_t n, uint8_t value);

// A frame count (75 frames a second) as "%02d:%02d:%02d" minutes, seconds, frames, and split
// into the three values.
std::string frames_text(uint32_t frames);
void split_frames(uint32_t frames, uint16_t& minutes, uint16_t& seconds, uint16_t& frame);

}  // namespace qr::disc
