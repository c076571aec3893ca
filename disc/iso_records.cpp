/*
 * Lays out disc structures at the offsets named in disc/iso_format.h, with helpers that turn texts
 * and instants into the bytes those structures hold. Descriptor writers first put the shared
 * header, then their own fields; text passes through the identifier functions, and dates pass
 * through local_stamp_of. Pad bytes and unused fields are not written, so the block must arrive
 * zeroed or old bytes would end up in the image. Numbers go out little-endian, big-endian or in
 * both orders, as each field requires.
 */
#include "disc/iso_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "disc/disc_bytes.h"
#include "disc/iso_format.h"
#include "disc/iso_names.h"

namespace qr::disc::iso {
namespace {

// The start shared by the volume descriptors, the terminator and the boot record. The identifier
// is 5 bare bytes with no terminating zero.
void put_standard_header(uint8_t* block, uint8_t type) {
  block[vd::type] = type;
  std::memcpy(block + vd::id, standard_id, 5);
  block[vd::version] = 1;
}

}  // namespace

size_t directory_record_length(size_t name_bytes, size_t system_use_bytes) {
  const size_t n = dr::fixed_bytes + name_bytes;
  // The pad byte comes between the name and the System Use bytes: a 10-byte name gives 33 + 10 =
  // 43, made 44, and System Use starts at 44.
  return n + (n & 1) + system_use_bytes;
}

void put_record_date(uint8_t* field, int64_t instant) {
  const local_stamp s = local_stamp_of(instant);
  const int years = s.year - 1900;
  // The year is one byte counted from 1900, so years before 1900 are stored as 1900 and years
  // after 2155 as 2155; the other fields stay as they are.
  field[0] = uint8_t(years < 0 ? 0 : years > 255 ? 255 : years);
  field[1] = uint8_t(s.month);
  field[2] = uint8_t(s.day);
  field[3] = uint8_t(s.hour);
  field[4] = uint8_t(s.minute);
  field[5] = uint8_t(s.second);
  field[6] = uint8_t(s.gmt_offset);
}

bool read_record_date(const uint8_t* field, int64_t& instant) {
  // A field of all zeros fails here because its month and day are 0, and `instant` is then left
  // untouched. A second of 60 is accepted and counts as the first second of the next minute.
  if (field[2] < 1 || field[2] > 31 || field[1] < 1 || field[1] > 12 || field[3] > 23 ||
      field[4] > 59 || field[5] > 60)
    return false;
  // The offset is a signed byte: 0xFC is -4, one hour west of GMT.
  const int offset = int8_t(field[6]);
  instant = instant_of_stamp(field[0] + 1900, field[1], field[2], field[3], field[4], field[5],
                             offset < -48 || offset > 52 ? 0 : offset);
  return true;
}

size_t write_directory_record(uint8_t* out, const record_fields& f) {
  const size_t length = directory_record_length(f.name.size(), f.system_use.size());
  // The length has a single byte, so the name, its pad and the System Use bytes must together keep
  // the record within 255.
  out[dr::length] = uint8_t(length);
  write_both32(out + dr::extent, f.extent);
  write_both32(out + dr::data_length, f.data_length);
  put_record_date(out + dr::date, f.time);
  out[dr::flags] = f.flags;
  write_both16(out + dr::sequence_number, 1);
  out[dr::name_length] = uint8_t(f.name.size());
  std::copy(f.name.begin(), f.name.end(), out + dr::name);
  // Placed back from the record's end, which puts it behind the pad byte when the name is even in
  // length.
  std::copy(f.system_use.begin(), f.system_use.end(), out + length - f.system_use.size());
  return length;
}

size_t write_path_record(uint8_t* out, const std::vector<uint8_t>& name, uint32_t extent,
                         uint16_t parent, bool big_endian) {
  out[pt::name_length] = uint8_t(name.size());
  out[1] = 0;
  // The two path tables differ only in the byte order of these two numbers; lengths and positions
  // are the same in both.
  if (big_endian) {
    write_be32(out + pt::extent, extent);
    write_be16(out + pt::parent, parent);
  } else {
    write_le32(out + pt::extent, extent);
    write_le16(out + pt::parent, parent);
  }
  std::copy(name.begin(), name.end(), out + pt::name);
  const size_t n = pt::name + name.size();
  // A 3-byte name gives 8 + 3 = 11, returned as 12; the pad byte itself is not written.
  return n + (n & 1);
}

std::vector<uint8_t> iso_identifier(std::string_view text) {
  std::vector<uint8_t> out;
  // Only a-z change; digits, punctuation and bytes above 127 pass through as they are.
  for (char c : text) out.push_back(uint8_t(c >= 'a' && c <= 'z' ? c - 32 : c));
  return out;
}

std::vector<uint8_t> joliet_identifier(std::u16string_view text) {
  std::vector<uint8_t> out;
  for (char16_t u : text) {
    out.push_back(uint8_t(u >> 8));
    out.push_back(uint8_t(u));
  }
  return out;
}

void put_iso_text(uint8_t* field, size_t width, std::string_view text) {
  std::memset(field, ' ', width);
  // Cutting before the copy keeps a long text from running into the next field; a short one keeps
  // the spaces laid down above.
  const std::vector<uint8_t> bytes = iso_identifier(text.substr(0, std::min(width, text.size())));
  std::copy(bytes.begin(), bytes.end(), field);
}

void put_joliet_text(uint8_t* field, size_t width, std::string_view text) {
  std::u16string units = cut_units(to_utf16(text), width / 2);
  // Also fills the unit left free when the cut drops half a surrogate pair. A width of 37 gives 18
  // units in 36 bytes, and the last byte is set to 0 below.
  units.resize(width / 2, u' ');
  const std::vector<uint8_t> bytes = joliet_identifier(units);
  std::copy(bytes.begin(), bytes.end(), field);
  if (width & 1) field[width - 1] = 0;
}

void put_volume_date(uint8_t* field, int64_t instant) {
  const local_stamp s = local_stamp_of(instant);
  char digits[24];
  // Sixteen digits, the last two being hundredths of a second. The remainder keeps the year to
  // four digits, so the fields after it cannot shift.
  std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d00", s.year % 10000, s.month,
                s.day, s.hour, s.minute, s.second);
  // Copies the digits without their terminating zero; byte 17 is the offset as a binary number,
  // not text.
  std::memcpy(field, digits, 16);
  field[16] = uint8_t(s.gmt_offset);
}

void write_volume_descriptor(uint8_t* block, const descriptor_fields& f) {
  put_standard_header(block, f.joliet ? descriptor_supplementary : descriptor_primary);
  // `identifiers` must point to nine texts, since all nine are read without a check.
  for (size_t i = 0; i < 9; ++i) {
    const id_field& field = identifier_fields[i];
    if (f.joliet)
      put_joliet_text(block + field.offset, field.width, f.identifiers[i]);
    else
      put_iso_text(block + field.offset, field.width, f.identifiers[i]);
  }
  write_both32(block + vd::space_size, f.space_size);
  if (f.joliet) {
    // The escape sequence by which readers recognise the names as Joliet; a primary descriptor
    // leaves these bytes alone.
    block[vd::escapes] = 0x25;
    block[vd::escapes + 1] = 0x2F;
    block[vd::escapes + 2] = 0x45;
  }
  write_both16(block + vd::set_size, 1);
  write_both16(block + vd::sequence_number, 1);
  write_both16(block + vd::logical_block_size, uint16_t(block_size));
  write_both32(block + vd::path_table_size, f.path_table_size);
  // Unlike the sizes around them, the table addresses are each stored in one byte order, that of
  // the table they point to.
  write_le32(block + vd::path_table_l, f.path_table_l);
  write_be32(block + vd::path_table_m, f.path_table_m);
  // Copies a finished record, so the caller must have written the root's record before this call.
  std::memcpy(block + vd::root_record, f.root_record, dr::dot_record_bytes);
  const size_t dates[4] = {vd::creation_date, vd::modification_date, vd::expiration_date,
                           vd::effective_date};
  for (size_t i = 0; i < 4; ++i) put_volume_date(block + dates[i], f.dates[i]);
  block[vd::structure_version] = 1;
  if (f.xa) std::memcpy(block + vd::xa_signature, "CD-XA001", 8);
}

void write_terminator(uint8_t* block) { put_standard_header(block, descriptor_terminator); }

void write_boot_record(uint8_t* block, uint32_t catalog_address) {
  put_standard_header(block, descriptor_boot);
  // The size less one leaves out the literal's terminating zero.
  std::memcpy(block + boot_system_id, el_torito_id, sizeof el_torito_id - 1);
  write_le32(block + boot_catalog_pointer, catalog_address);
}

void write_boot_catalog(uint8_t* block, const boot_entry& e) {
  block[0] = 1;
  block[1] = e.platform;
  std::memcpy(block + 4, boot_catalog_id, sizeof boot_catalog_id - 1);
  block[30] = 0x55;
  block[31] = 0xAA;
  uint16_t sum = 0;
  // The 16 words of the first entry must add up to 0 modulo 65536. The sum therefore runs after
  // the other bytes are set and while the checksum word is still 0; a sum of 0x1234 stores 0xEDCC.
  for (size_t i = 0; i < 32; i += 2) sum = uint16_t(sum + read_le16(block + i));
  write_le16(block + 28, uint16_t(0x10000 - sum));
  // The second 32 bytes describe the boot image itself and are not part of the checksum.
  uint8_t* entry = block + 32;
  entry[0] = e.indicator ? 0x88 : 0x00;
  entry[1] = e.media_type;
  write_le16(entry + 2, e.load_segment);
  entry[4] = e.system_type;
  write_le16(entry + 6, e.sector_count);
  write_le32(entry + 8, e.image_extent);
}

}  // namespace qr::disc::iso
