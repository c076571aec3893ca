#include "disc/byte_buffer.h"

#include <cstring>
#include <new>

namespace qr::disc {

bool byte_buffer::Allocate(size_t size) {
  if (size != size_ || !data_) {
    Free();
    if (size > 0) {
      data_.reset(new (std::nothrow) uint8_t[size]);
      if (!data_) return false;
    }
    size_ = size;
  }
  Clear();
  return true;
}

void byte_buffer::Clear() {
  if (data_) std::memset(data_.get(), 0, size_);
}

void byte_buffer::Free() {
  data_.reset();
  size_ = 0;
}

}  // namespace qr::disc
