#pragma once
// Labels of IBM-style tapes are written in EBCDIC (code page 037).

#include <cstddef>
#include <cstdint>

namespace qr::legacy {

// Translates `length` bytes; `in` and `out` may be the same buffer.
void ebcdic_to_ascii(const uint8_t* in, uint8_t* out, size_t length);

}  // namespace qr::legacy
