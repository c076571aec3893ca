#pragma once
// Small text helpers of the item code: UTF-16LE blocks with their NUL, and time values.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/file_info.h"
#include "foundation/unistr.h"

namespace qr::engine {

// The text as UTF-16LE bytes followed by a two-byte NUL.
std::vector<uint8_t> utf16le_block(const unistr& text);
// The text of a UTF-16LE block (up to its first NUL, or the end of the bytes).
unistr text_of_utf16le(const uint8_t* data, size_t size);
// Seconds since 1970 of a stamp (0 when not set).
int64_t stamp_seconds(const datetime& stamp);
// printf into a std::string.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qr::engine
