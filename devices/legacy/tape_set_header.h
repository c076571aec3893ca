#pragma once
// The layout of this system's tape set header block and of the set record inside it, as far
// as recognising a tape and describing a legacy set in the same terms needs it. Little-endian.

#include <cstddef>
#include <cstdint>

namespace qr::legacy::set_header {

inline constexpr size_t header_length = 512;  // int32 at 0
inline constexpr size_t length_field = 0;
inline constexpr size_t tag = 4;
inline constexpr size_t tag_size = 24;
inline constexpr char tag_text[] = "Quorlith Backup Tape";
inline constexpr size_t kind = 28;
inline constexpr size_t kind_size = 16;
inline constexpr char kind_begin_set[] = "Begin set";
inline constexpr char kind_continuation[] = "Cont media";
inline constexpr size_t record = 44;

// The set record, at `record` in the block.
inline constexpr size_t record_size = 148;
inline constexpr size_t record_length = 0;   // int32, 148
inline constexpr size_t set_id = 4;          // uint32
inline constexpr size_t media_sequence = 8;  // int32
inline constexpr size_t creation_time = 16;  // int32 seconds since 1970
inline constexpr size_t set_name = 20;
inline constexpr size_t volume_name = 84;
inline constexpr size_t name_size = 64;

// The text that stands in the tag field of a header built for a legacy set.
inline constexpr char legacy_tag_text[] = "LEGACY BACKUP";

}  // namespace qr::legacy::set_header
