#pragma once
// The FoxPro 2 table file (.dbf): a 32-byte header, one 32-byte descriptor per column, the
// terminator byte 0x0D, then the rows (a deletion mark and the columns' bytes each) and the
// end-of-file byte 0x1A. Integers are little-endian. The data begins at the header length
// given in the header, which may be larger than the descriptors need (other writers leave a
// 263-byte back-link area there); this engine writes no such area.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace qr::xbase::dbf {

inline constexpr uint8_t version_plain = 0x03;  // no memo file
inline constexpr uint8_t version_memo = 0xF5;   // FoxPro 2 with a .fpt memo file

inline constexpr size_t header_size = 32;
inline constexpr size_t descriptor_size = 32;
inline constexpr uint8_t header_terminator = 0x0D;
inline constexpr uint8_t end_of_file = 0x1A;
inline constexpr uint8_t row_live = ' ';
inline constexpr uint8_t row_deleted = '*';

// Bit of the table-flags byte: a structural compound index (.cdx) goes with the table.
inline constexpr uint8_t flag_structural_index = 0x01;

inline constexpr size_t max_fields = 255;
inline constexpr size_t field_name_max = 10;
inline constexpr size_t max_record_length = 0xFFFF;

// Byte offsets inside the header.
namespace at {
inline constexpr size_t version = 0;
inline constexpr size_t update_date = 1;  // year - 1900, month, day
inline constexpr size_t record_count = 4;
inline constexpr size_t header_length = 8;
inline constexpr size_t record_length = 10;
inline constexpr size_t flags = 28;
inline constexpr size_t code_page = 29;
}  // namespace at

// Byte offsets inside a column descriptor.
namespace field_at {
inline constexpr size_t name = 0;  // 11 bytes, NUL-padded
inline constexpr size_t type = 11;
inline constexpr size_t offset = 12;  // place of the column in the row, after the deletion mark
inline constexpr size_t length = 16;
inline constexpr size_t decimals = 17;
inline constexpr size_t flags = 18;
}  // namespace field_at

struct header {
  uint8_t version = version_plain;
  uint8_t year = 0;  // since 1900
  uint8_t month = 1;
  uint8_t day = 1;
  uint32_t record_count = 0;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  uint8_t flags = 0;
  uint8_t code_page = 0;
};

struct descriptor {
  std::string name;  // at most 10 bytes
  char type = 'C';
  uint32_t offset = 0;
  uint8_t length = 0;
  uint8_t decimals = 0;
};

// Encoders fill every byte of their span (reserved bytes zero).
void encode_header(const header& h, std::span<uint8_t, header_size> out);
header decode_header(std::span<const uint8_t, header_size> in);
void encode_descriptor(const descriptor& d, std::span<uint8_t, descriptor_size> out);
// The name ends at the first NUL (or after 11 bytes).
descriptor decode_descriptor(std::span<const uint8_t, descriptor_size> in);

// The three date bytes for the local date now.
void today(header& h);

}  // namespace qr::xbase::dbf
