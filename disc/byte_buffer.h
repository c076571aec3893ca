#pragma once
// A zero-filled block of bytes owned by a track, the import or the ring buffer.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qr::disc {

class byte_buffer {
 public:
  // Re-allocates when the size differs, then zero-fills; false (buffer freed) when memory is
  // short.
  bool Allocate(size_t size);
  void Clear();
  void Free();

  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
};

}  // namespace qr::disc
