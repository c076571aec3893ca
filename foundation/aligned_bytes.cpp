#include "foundation/aligned_bytes.h"

#include <cstdlib>
#include <new>

namespace qr {

void aligned_free::operator()(uint8_t* bytes) const { std::free(bytes); }

aligned_bytes make_aligned_bytes(size_t size) {
  // aligned_alloc wants a multiple of the alignment.
  const size_t rounded = (size + byte_alignment - 1) / byte_alignment * byte_alignment;
  void* bytes = std::aligned_alloc(byte_alignment, rounded ? rounded : byte_alignment);
  if (!bytes) throw std::bad_alloc();
  return aligned_bytes(static_cast<uint8_t*>(bytes));
}

}  // namespace qr
