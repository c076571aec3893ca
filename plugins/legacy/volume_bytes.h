#pragma once
// A cursor over the blocks of a block_reader, so that the set reader can take fields and
// runs of bytes without caring where one block ends. Counts what it has handed out.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plugins/legacy/block_reader.h"

namespace qr::legacyset {

// Copies n bytes out of a source that hands them out in place (view(data, most) gives up to
// `most` bytes, 0 at its end); false when the source ends first.
template <typename View>
bool take_through_views(View view, uint8_t* into, size_t n) {
  while (n > 0) {
    const uint8_t* p = nullptr;
    const size_t got = view(p, n);
    if (got == 0) return false;
    std::memcpy(into, p, got);
    into += got;
    n -= got;
  }
  return true;
}

class volume_bytes {
 public:
  explicit volume_bytes(block_reader& blocks) : blocks_(blocks) {}

  // False at the end of the volume's bytes.
  bool get(uint8_t& byte);
  bool take(uint8_t* into, size_t n);
  bool skip(uint64_t n);
  // Up to `most` bytes in place, valid until the next call; 0 at the end.
  size_t view(const uint8_t*& data, size_t most);
  // Drops the rest of the current block, after the device was repositioned.
  void drop_block() { left_ = 0; }
  uint64_t consumed() const { return consumed_; }

 private:
  bool fill();

  block_reader& blocks_;
  const uint8_t* data_ = nullptr;
  size_t left_ = 0;
  uint64_t consumed_ = 0;
};

}  // namespace qr::legacyset
