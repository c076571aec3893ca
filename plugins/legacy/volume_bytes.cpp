/*
 * Presents successive blocks as one run of bytes, to be read singly, copied, skipped or viewed in
 * place. These calls share one position in the current block and fetch another only when it is
 * used up, so they can be mixed freely.
 */
#include "plugins/legacy/volume_bytes.h"

#include <algorithm>
#include <cstring>

namespace qr::legacyset {

bool volume_bytes::fill() {
  // Loops because a fetched block may be empty.
  while (left_ == 0) {
    if (!blocks_.next(data_, left_)) return false;
  }
  return true;
}

bool volume_bytes::get(uint8_t& byte) {
  if (!fill()) return false;
  byte = *data_++;
  --left_;
  ++consumed_;
  return true;
}

bool volume_bytes::take(uint8_t* into, size_t n) {
  return take_through_views([this](const uint8_t*& data, size_t most) { return view(data, most); },
                            into, n);
}

bool volume_bytes::skip(uint64_t n) {
  while (n > 0) {
    const uint8_t* p = nullptr;
    const size_t got = view(p, static_cast<size_t>(std::min<uint64_t>(n, SIZE_MAX)));
    if (got == 0) return false;
    n -= got;
  }
  return true;
}

// Gives no more than the current block still holds, so callers must repeat; 0 means nothing was
// asked for or no block is left.
size_t volume_bytes::view(const uint8_t*& data, size_t most) {
  if (most == 0 || !fill()) return 0;
  const size_t n = std::min(most, left_);
  data = data_;
  data_ += n;
  left_ -= n;
  consumed_ += n;
  return n;
}

}  // namespace qr::legacyset
