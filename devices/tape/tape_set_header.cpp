/*
 * Converts set records and header blocks between fields in memory and their little-endian bytes on
 * tape. Writers build a block with make from raw record bytes, while readers wrap what the drive
 * delivered with from_block and test it with is_set_header before using the fields. Numbers go
 * through put_le32 and get_le32, names through put_text and field_text.
 */
#include "devices/tape/tape_set_header.h"

#include <algorithm>
#include <cstring>

namespace qr {
namespace {

// A NUL-terminated text of at most size - 1 characters in a field of `size` bytes.
std::string field_text(const uint8_t* field, size_t size) {
  const auto* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, size - 1));
}

// Zeroing first leaves no stale bytes behind a short text and keeps the last byte as terminator: a
// 70-character name in a 64-byte field keeps 63 characters.
void put_text(uint8_t* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

void put_le32(uint8_t* at, uint32_t value) {
  // Shifting makes the layout independent of the host's byte order: 512 is stored as 00 02 00 00.
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

uint32_t get_le32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

std::array<uint8_t, set_record_size> tape_set_record::bytes() const {
  std::array<uint8_t, set_record_size> r{};
  put_le32(&r[record_field::length], set_record_size);
  put_le32(&r[record_field::set_id], set_id);
  put_le32(&r[record_field::media_sequence], uint32_t(media_sequence));
  put_le32(&r[record_field::carried], carried);
  put_le32(&r[record_field::created], uint32_t(created));
  put_text(&r[record_field::set_name], record_field::name_size, set_name);
  put_text(&r[record_field::volume_name], record_field::name_size, volume_name);
  return r;
}

tape_set_record tape_set_record::from_bytes(const uint8_t* data, size_t size) {
  std::array<uint8_t, set_record_size> r{};
  // Copying into a zeroed full-size record lets the fixed offsets below be read even from short
  // input; the fields it lacks come out as 0 or empty.
  std::memcpy(r.data(), data, std::min(size, set_record_size));
  tape_set_record out;
  out.set_id = get_le32(&r[record_field::set_id]);
  out.media_sequence = int32_t(get_le32(&r[record_field::media_sequence]));
  out.carried = get_le32(&r[record_field::carried]);
  out.created = int32_t(get_le32(&r[record_field::created]));
  out.set_name = field_text(&r[record_field::set_name], record_field::name_size);
  out.volume_name = field_text(&r[record_field::volume_name], record_field::name_size);
  return out;
}

tape_set_header tape_set_header::make(const char* kind, const uint8_t* record, size_t size) {
  tape_set_header h;
  h.put32(header_field::length, set_header_size);
  std::memcpy(&h.block_[header_field::tag], set_header_tag, sizeof set_header_tag);
  h.set_kind(kind);
  // Without four bytes there is no length field to read, so the record stays all zero.
  if (record && size >= 4) {
    const size_t asked = get_le32(record + record_field::length);
    // A record asking for 1000 bytes out of 600 handed over is cut to the 468 that fit; one asking
    // for 148 copies 148.
    const size_t n = std::min({asked, size, header_field::record_room});
    std::memcpy(&h.block_[header_field::record], record, n);
  }
  // The fixed-size names are always terminated, whatever the caller sent.
  h.block_[header_field::record + record_field::set_name + record_field::name_size - 1] = 0;
  h.block_[header_field::record + record_field::volume_name + record_field::name_size - 1] = 0;
  return h;
}

tape_set_header tape_set_header::from_block(const uint8_t* data, size_t size) {
  tape_set_header h;
  std::memcpy(h.block_.data(), data, std::min(size, set_header_size));
  return h;
}

bool tape_set_header::is_set_header() const {
  // The compared size includes the tag's terminator, so a longer text that merely starts like the
  // tag does not match.
  return std::memcmp(&block_[header_field::tag], set_header_tag, sizeof set_header_tag) == 0;
}

std::string tape_set_header::kind() const {
  return field_text(&block_[header_field::kind], header_field::kind_size);
}

void tape_set_header::set_kind(const char* kind) {
  put_text(&block_[header_field::kind], header_field::kind_size, kind);
}

std::string tape_set_header::set_name() const {
  return field_text(&block_[header_field::record + record_field::set_name], record_field::name_size);
}

std::string tape_set_header::volume_name() const {
  return field_text(&block_[header_field::record + record_field::volume_name],
                    record_field::name_size);
}

uint32_t tape_set_header::get32(size_t at) const { return get_le32(&block_[at]); }
void tape_set_header::put32(size_t at, uint32_t value) { put_le32(&block_[at], value); }

}  // namespace qr
