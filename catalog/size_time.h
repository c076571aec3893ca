#pragma once
// The numbers of an index line's size fragment, as the engine passes it with each file:
//   <file size="123" time="456">   possibly followed by more text.
// The fragment comes from index lines that may have been read back from a medium, so it is
// parsed strictly within its length: a fragment that does not have this form, or whose
// numbers are not plain decimal digits within range (a 64-bit size, a 32-bit time), gives
// zeros for what could not be read; plug-in items pass an empty fragment on purpose.

#include <cstdint>
#include <string_view>

namespace qr::catalog {

struct size_and_time {
  uint64_t size = 0;
  uint32_t time = 0;
  bool complete = false;  // both numbers were read
};

size_and_time parse_size_time(std::string_view fragment);

// A folder's time text: decimal digits of an unsigned 32-bit value; 0 for anything else.
uint32_t parse_time_text(std::string_view text);

}  // namespace qr::catalog
