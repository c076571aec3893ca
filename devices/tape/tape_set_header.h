#pragma once
// The block that frames every backup set on tape: a 512-byte header (little-endian) holding
// the tag, the kind text and the 148-byte set record. The same block, with only the kind
// text changed, is the trailer behind a set ("End set") and behind a full medium ("End
// media"); a set continued on another medium starts with "Cont media".

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qr {

inline constexpr size_t set_header_size = 512;
inline constexpr size_t set_record_size = 148;

// Offsets in the header block.
namespace header_field {
inline constexpr size_t length = 0;   // int32, 512
inline constexpr size_t tag = 4;      // 24 bytes
inline constexpr size_t tag_size = 24;
inline constexpr size_t kind = 28;    // 16 bytes
inline constexpr size_t kind_size = 16;
inline constexpr size_t record = 44;  // the set record
// The caller's record may carry more than the 148 bytes this system defines, up to the end
// of the header.
inline constexpr size_t record_room = set_header_size - record;  // 468
}  // namespace header_field

// Offsets in the set record.
namespace record_field {
inline constexpr size_t length = 0;          // int32, 148
inline constexpr size_t set_id = 4;          // uint32
inline constexpr size_t media_sequence = 8;  // int32
inline constexpr size_t carried = 12;        // uint32
inline constexpr size_t created = 16;        // int32 seconds since 1970
inline constexpr size_t set_name = 20;
inline constexpr size_t volume_name = 84;
inline constexpr size_t name_size = 64;
}  // namespace record_field

inline constexpr char set_header_tag[] = "Quorlith Backup Tape";
inline constexpr char kind_begin_set[] = "Begin set";
inline constexpr char kind_continuation[] = "Cont media";
inline constexpr char kind_end_media[] = "End media";
inline constexpr char kind_end_set[] = "End set";

// The set record as callers fill it.
struct tape_set_record {
  uint32_t set_id = 0;
  int32_t media_sequence = 0;
  uint32_t carried = 0;
  int32_t created = 0;
  std::string set_name;     // at most 63 characters are kept
  std::string volume_name;  // at most 63 characters are kept

  // The 148 record bytes, length field 148, names cut and terminated.
  std::array<uint8_t, set_record_size> bytes() const;
  // From record bytes: at most `size` of them are read; names are bounded by their fields.
  static tape_set_record from_bytes(const uint8_t* data, size_t size);
};

class tape_set_header {
 public:
  tape_set_header() { block_.fill(0); }

  // A new header of `kind` holding the caller's record bytes: as many as the record's own
  // length field asks for, but never more than `size` (what the caller handed over) nor
  // more than the header has room for.
  static tape_set_header make(const char* kind, const uint8_t* record, size_t size);
  // From a block read off the tape: a block shorter than the header is zero-filled.
  static tape_set_header from_block(const uint8_t* data, size_t size);

  // The tag and the length field say this is a header of this system.
  bool is_set_header() const;
  std::string kind() const;
  bool kind_is(const char* kind) const { return this->kind() == kind; }
  void set_kind(const char* kind);

  tape_set_record record() const { return tape_set_record::from_bytes(record_bytes(), set_record_size); }
  const uint8_t* record_bytes() const { return block_.data() + header_field::record; }

  uint32_t set_id() const { return get32(header_field::record + record_field::set_id); }
  int32_t media_sequence() const {
    return int32_t(get32(header_field::record + record_field::media_sequence));
  }
  void set_media_sequence(int32_t n) {
    put32(header_field::record + record_field::media_sequence, uint32_t(n));
  }
  uint32_t carried() const { return get32(header_field::record + record_field::carried); }
  void set_carried(uint32_t w) { put32(header_field::record + record_field::carried, w); }
  int32_t created() const { return int32_t(get32(header_field::record + record_field::created)); }
  void set_created(int32_t t) { put32(header_field::record + record_field::created, uint32_t(t)); }
  std::string set_name() const;
  std::string volume_name() const;

  const uint8_t* data() const { return block_.data(); }
  bool empty() const { return get32(header_field::length) == 0; }

 private:
  uint32_t get32(size_t at) const;
  void put32(size_t at, uint32_t value);

  std::array<uint8_t, set_header_size> block_;
};

// Little-endian words of the tape layout.
void put_le32(uint8_t* at, uint32_t value);
uint32_t get_le32(const uint8_t* at);

}  // namespace qr
