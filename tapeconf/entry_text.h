#pragma once
// Texts typed into an entry's fixed-size fields.

#include <string>

namespace qr {

// At most `bytes` bytes of the UTF-8 text, ending at a character boundary: a character that
// would not fit whole is left out rather than cut into a broken sequence.
std::string cut_at_character(const std::string& text, size_t bytes);

}  // namespace qr
