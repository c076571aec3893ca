#pragma once
// A cursor over the blocks of a block_reader, so that the set reader can take fields and
// runs of bytes without caring where one block ends. Counts what it has handed out.

#include <cstddef>
#include <cstdint>

#include "plugins/legacy/block_reader.h"

namespace qr::legacyset {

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
