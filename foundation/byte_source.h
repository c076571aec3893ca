#pragma once
// byte_source: where a reader pulls bytes from (the XML reader reads through one; a
// stream_reader is one over any byte stream).

#include <cstddef>

namespace qr {

class byte_source {
 public:
  virtual ~byte_source() = default;
  // Copies up to `length` bytes into `buffer`; returns how many, 0 at the end of the input.
  // A source that fails reads as the end of the input.
  virtual size_t read(void* buffer, size_t length) = 0;
};

}  // namespace qr
