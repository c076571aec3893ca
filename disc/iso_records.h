#pragma once
// Writers of the byte-exact ISO 9660 structures: directory records, path table records,
// volume descriptors with their text and date fields, the El Torito boot record and boot
// catalog. Each writes into a zeroed buffer the caller owns.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disc/local_stamp.h"

namespace qr::disc::iso {

// One directory record. The name is the recorded identifier bytes (ISO text, or UTF-16
// big-endian for Joliet; a single 0 or 1 byte for "." and "..").
struct record_fields {
  uint32_t extent = 0;
  uint32_t data_length = 0;
  int64_t time = 0;
  uint8_t flags = 0;
  std::vector<uint8_t> name;
  std::vector<uint8_t> system_use;  // even in length; behind the name (Rock Ridge)
};
// Writes the record at `out` (room for its length); returns its length: 33 + name, even,
// and the System Use bytes.
size_t write_directory_record(uint8_t* out, const record_fields& fields);
size_t directory_record_length(size_t name_bytes, size_t system_use_bytes = 0);

// One path table record, in little-endian (type L) or big-endian (type M) order; returns its
// length: 8 + name, even.
size_t write_path_record(uint8_t* out, const std::vector<uint8_t>& name, uint32_t extent,
                         uint16_t parent, bool big_endian);

// Identifier bytes: ISO text upper case; Joliet text as UTF-16 big-endian.
std::vector<uint8_t> iso_identifier(std::string_view text);
std::vector<uint8_t> joliet_identifier(std::u16string_view text);

// A text field of `width` bytes: ISO text upper-cased, cut and filled with spaces; Joliet
// text as at most width / 2 UTF-16 units (never half a pair) filled with spaces, a final odd
// byte 0.
void put_iso_text(uint8_t* field, size_t width, std::string_view text);
void put_joliet_text(uint8_t* field, size_t width, std::string_view text);

// A 17-byte volume date: "YYYYMMDDhhmmss00" in local time and that moment's GMT offset.
void put_volume_date(uint8_t* field, int64_t instant);
// The 7-byte date of a directory record.
void put_record_date(uint8_t* field, int64_t instant);
// The instant a record's date names, read with its own offset from GMT; false for a date
// that names no day (an offset outside -48..+52 counts as GMT).
bool read_record_date(const uint8_t* field, int64_t& instant);

// What a primary or supplementary volume descriptor holds.
struct descriptor_fields {
  bool joliet = false;
  bool xa = false;
  const std::string* identifiers = nullptr;  // nine texts, in identifier_fields order
  uint32_t space_size = 0;
  uint32_t path_table_size = 0;
  uint32_t path_table_l = 0;
  uint32_t path_table_m = 0;
  const uint8_t* root_record = nullptr;  // 34 bytes
  int64_t dates[4] = {0, 0, 0, 0};
};
void write_volume_descriptor(uint8_t* block, const descriptor_fields& fields);
void write_terminator(uint8_t* block);
void write_boot_record(uint8_t* block, uint32_t catalog_address);

struct boot_entry {
  uint8_t indicator = 1;  // non-zero: bootable
  uint8_t platform = 0;
  uint8_t media_type = 2;
  uint16_t load_segment = 0x7C0;
  uint16_t sector_count = 1;
  uint8_t system_type = 6;
  uint32_t image_extent = 0;
};
void write_boot_catalog(uint8_t* block, const boot_entry& entry);

}  // namespace qr::disc::iso
