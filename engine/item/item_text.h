#pragma once
// Small text helpers of the item code: UTF-16LE blocks with their NUL, and time values.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_info.h"
#include "foundation/unistr.h"

namespace qr::engine {

// The text as UTF-16LE bytes followed by a two-byte NUL.
std::vector<uint8_t> utf16le_block(const unistr& text);
// The text of a UTF-16LE block (up to its first NUL, or the end of the bytes).
unistr text_of_utf16le(const uint8_t* data, size_t size);
// Whether a block read is one UTF-16 text ending in its NUL, as an item's path and properties
// blocks are written.
bool utf16_text_whole(const uint8_t* bytes, int length);
// Whether an item's name in the set (`item_name`, "$tag$scheme://path") and the path its data
// begins with, both written from the one path, still say the same: when they differ one of
// them is damaged, and the item would land under a name it never had. A name cut short at
// `name_room` bytes (the transport's field) says nothing.
bool item_names_agree(std::string_view item_name, size_t name_room, const unistr& path);
// Seconds since 1970 of a stamp (0 when not set).
int64_t stamp_seconds(const datetime& stamp);
// printf into a std::string.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qr::engine
