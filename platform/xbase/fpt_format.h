#pragma once
// The FoxPro memo file (.fpt): a 512-byte header (next free block and block size, both
// big-endian), then memo blocks. A memo starts on a block boundary with an 8-byte block header
// (type and length, big-endian) followed by its bytes, and occupies as many whole blocks as
// header and bytes need. A row's memo column holds the number of the memo's first block as
// right-aligned decimal text, or blanks when the memo is empty.

#include <cstdint>
#include <span>

namespace qr::xbase::fpt {

inline constexpr size_t header_size = 512;
inline constexpr size_t block_header_size = 8;
inline constexpr uint16_t default_block_size = 64;

inline constexpr uint32_t type_picture = 0;
inline constexpr uint32_t type_text = 1;

namespace at {
inline constexpr size_t next_free = 0;   // 4 bytes
inline constexpr size_t block_size = 6;  // 2 bytes
}  // namespace at

struct header {
  uint32_t next_free = 0;  // first block not yet used
  uint16_t block_size = default_block_size;
};

struct block_header {
  uint32_t type = type_text;
  uint32_t length = 0;  // bytes of the memo, without this header
};

void encode_header(const header& h, std::span<uint8_t, header_size> out);
header decode_header(std::span<const uint8_t, header_size> in);
void encode_block_header(const block_header& b, std::span<uint8_t, block_header_size> out);
block_header decode_block_header(std::span<const uint8_t, block_header_size> in);

// The first block after the file header, for a block size of at least 1.
inline uint32_t first_block(uint16_t block_size) {
  return uint32_t((header_size + block_size - 1) / block_size);
}
// Blocks taken by a memo of `length` bytes.
inline uint64_t blocks_for(uint64_t length, uint16_t block_size) {
  return (block_header_size + length + block_size - 1) / block_size;
}

}  // namespace qr::xbase::fpt
