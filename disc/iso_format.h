#pragma once
// The ISO 9660 structures the image builder writes and the import reads, with the Joliet
// (UCS-2 level 3) supplementary descriptor and the El Torito boot record and catalog. Byte
// offsets are those of the published standards.

#include <cstddef>
#include <cstdint>

namespace qr::disc::iso {

inline constexpr uint32_t block_size = 2048;
inline constexpr uint32_t system_area_blocks = 16;
// Blocks of trailing zeros after the data, inside the volume and again after it.
inline constexpr uint32_t trailing_blocks = 160;
// The volume space is a multiple of this many blocks.
inline constexpr uint32_t volume_rounding_blocks = 32;
// Bytes of the head buffer: the first 32 blocks of a volume.
inline constexpr size_t head_buffer_bytes = 32 * block_size;
inline constexpr char standard_id[] = "CD001";

// Volume descriptor types.
inline constexpr uint8_t descriptor_boot = 0;
inline constexpr uint8_t descriptor_primary = 1;
inline constexpr uint8_t descriptor_supplementary = 2;
inline constexpr uint8_t descriptor_terminator = 255;

// Volume descriptor fields.
namespace vd {
inline constexpr size_t type = 0;
inline constexpr size_t id = 1;
inline constexpr size_t version = 6;
inline constexpr size_t flags = 7;
inline constexpr size_t system_id = 8;          // 32 bytes
inline constexpr size_t volume_id = 40;         // 32 bytes
inline constexpr size_t space_size = 80;        // both-byte order, 8 bytes
inline constexpr size_t space_size_be = 84;
inline constexpr size_t escapes = 88;           // Joliet: 0x25 0x2F 0x45
inline constexpr size_t set_size = 120;
inline constexpr size_t sequence_number = 124;
inline constexpr size_t logical_block_size = 128;
inline constexpr size_t logical_block_size_be = 130;
inline constexpr size_t path_table_size = 132;
inline constexpr size_t path_table_size_be = 136;
inline constexpr size_t path_table_l = 140;
inline constexpr size_t path_table_m = 148;
inline constexpr size_t root_record = 156;      // 34 bytes
inline constexpr size_t volume_set_id = 190;    // 128 bytes
inline constexpr size_t publisher_id = 318;
inline constexpr size_t preparer_id = 446;
inline constexpr size_t application_id = 574;
inline constexpr size_t copyright_file = 702;   // 37 bytes
inline constexpr size_t abstract_file = 739;
inline constexpr size_t bibliographic_file = 776;
inline constexpr size_t creation_date = 813;    // 17 bytes each
inline constexpr size_t modification_date = 830;
inline constexpr size_t expiration_date = 847;
inline constexpr size_t effective_date = 864;
inline constexpr size_t structure_version = 881;
inline constexpr size_t xa_signature = 1024;    // "CD-XA001"
}  // namespace vd

// The nine identifier fields in their order: offset and width.
struct id_field {
  size_t offset;
  size_t width;
};
inline constexpr id_field identifier_fields[9] = {
    {vd::system_id, 32},        {vd::volume_id, 32},       {vd::volume_set_id, 128},
    {vd::publisher_id, 128},    {vd::preparer_id, 128},    {vd::application_id, 128},
    {vd::copyright_file, 37},   {vd::abstract_file, 37},   {vd::bibliographic_file, 37},
};

// Directory record fields.
namespace dr {
inline constexpr size_t length = 0;
inline constexpr size_t extent = 2;       // both-byte order
inline constexpr size_t extent_be = 6;
inline constexpr size_t data_length = 10;
inline constexpr size_t data_length_be = 14;
inline constexpr size_t date = 18;        // 7 bytes: year-1900, month, day, h, m, s, offset
inline constexpr size_t flags = 25;
inline constexpr size_t sequence_number = 28;
inline constexpr size_t name_length = 32;
inline constexpr size_t name = 33;
inline constexpr size_t fixed_bytes = 33;  // before the name
inline constexpr size_t dot_record_bytes = 34;
}  // namespace dr
// The longest directory record (its length is one byte).
inline constexpr uint32_t max_record_bytes = 255;

// Directory record flag bits.
inline constexpr uint8_t flag_hidden = 0x01;
inline constexpr uint8_t flag_directory = 0x02;
inline constexpr uint8_t flag_associated = 0x04;
inline constexpr uint8_t flag_multi_extent = 0x80;

// Path table record fields.
namespace pt {
inline constexpr size_t name_length = 0;
inline constexpr size_t extent = 2;
inline constexpr size_t parent = 6;
inline constexpr size_t name = 8;
inline constexpr size_t root_record_bytes = 10;
inline constexpr uint32_t max_parent_number = 0xFFFF;  // the parent field's 16 bits
}  // namespace pt

// El Torito.
inline constexpr char el_torito_id[] = "EL TORITO SPECIFICATION";
inline constexpr size_t boot_system_id = 7;        // 32 bytes
inline constexpr size_t boot_catalog_pointer = 71;  // little-endian
inline constexpr char boot_catalog_id[] = "BOOTABLECD";

// Bytes of the "." and ".." records that open every directory.
inline constexpr uint32_t dot_records_bytes = 68;
// Longest Joliet name in UTF-16 units.
inline constexpr size_t joliet_name_units = 64;

}  // namespace qr::disc::iso
