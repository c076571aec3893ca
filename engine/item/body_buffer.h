#pragma once
// body_buffer: the buffer an item's body is read through, handed on to the thread's next item:
// a fresh one per item costs the allocator a trim and page faults for each of many small
// files. An item read within another takes a buffer of its own.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/bundle/bundle_format.h"
#include "foundation/gzip_stream.h"

namespace qr::engine {

inline constexpr size_t block_buffer_size = bundle::max_payload;
// The body is taken in the gzip stream's own buffer size, so inflate fills it in one go.
inline constexpr size_t body_chunk = std::max(block_buffer_size, gzip_stream::buffer_bytes);

class body_buffer {
 public:
  body_buffer();
  ~body_buffer();
  body_buffer(const body_buffer&) = delete;
  body_buffer& operator=(const body_buffer&) = delete;
  // body_chunk bytes.
  uint8_t* data() const { return bytes_.get(); }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
};

}  // namespace qr::engine
