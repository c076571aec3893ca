#pragma once
// The legacy tagged tape format of the older backup product: its volume header block, its
// data blocks and the item records of its item stream. All numbers are little-endian.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qr::legacy {

inline constexpr char legacy_tag[] = "<<QuOrLiTh>>";
inline constexpr size_t legacy_tag_size = 12;

// Volume header block: the first block of every volume.
namespace volume {
inline constexpr size_t compressed = 2;    // byte: non-zero when data blocks are compressed
inline constexpr size_t cipher_flags = 3;  // byte: bit 0x10 when data blocks are enciphered
inline constexpr uint8_t enciphered_bit = 0x10;
inline constexpr size_t dos_date = 8;   // u16
inline constexpr size_t dos_time = 10;  // u16
inline constexpr size_t number = 12;    // byte: 0 on the first volume, +1 on each next
inline constexpr size_t label = 16;     // "HDR1", or "EOV1" behind a volume that continues
inline constexpr size_t label_size = 4;
inline constexpr size_t set_name = 20;
inline constexpr size_t set_name_size = 36;
inline constexpr size_t tag_1 = 56;
inline constexpr size_t tag_2 = 68;
inline constexpr size_t volume_name = 80;
inline constexpr size_t volume_name_size = 64;
inline constexpr size_t key_check = 382;  // 8 bytes, enciphered with the user's key
inline constexpr size_t key_check_size = 8;
// The shortest block that holds every field above.
inline constexpr size_t minimum_size = key_check + key_check_size;
// The shortest block the detector accepts (both tags and the set name).
inline constexpr size_t detect_size = 80;
}  // namespace volume

inline constexpr char label_header[] = "HDR1";
inline constexpr char label_end_of_volume[] = "EOV1";

// The text enciphered into the key check of an enciphered set: the writer and the reader of
// such tapes share it.
inline constexpr uint8_t key_check_text[volume::key_check_size] = {'Q', 'r', 'K', 'e',
                                                                   'y', 'C', 'h', 'k'};

// Compressed data block: the bit stream's length, then the bit stream.
namespace data_block {
inline constexpr size_t compressed_length = 8;  // int32
inline constexpr size_t stream = 12;
}  // namespace data_block

// Item record: 384 bytes as delivered (long form), 128 bytes for the short form on tape.
namespace record {
inline constexpr size_t long_size = 384;
inline constexpr size_t short_size = 128;
inline constexpr size_t data_length = 0;  // int32: the item's data behind the record
inline constexpr size_t dos_date = 4;
inline constexpr size_t dos_time = 6;
inline constexpr size_t attributes = 13;
inline constexpr uint8_t directory = 0x10;
inline constexpr size_t form = 14;  // 0xFF in the long form
inline constexpr uint8_t long_form = 0xFF;
inline constexpr size_t short_name = 14;  // short form: the name, NUL-terminated
inline constexpr size_t reserved = 94;    // 2 bytes, 0 as delivered
inline constexpr size_t must_be_zero = 95;
inline constexpr size_t skip_count = 96;  // u32 on tape: bytes to pass before the data
inline constexpr size_t tag = 116;
inline constexpr size_t name = 128;
inline constexpr size_t name_size = 256;
}  // namespace record

inline bool has_tag(const uint8_t* bytes) {
  return std::memcmp(bytes, legacy_tag, legacy_tag_size) == 0;
}

}  // namespace qr::legacy
