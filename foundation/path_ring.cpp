#include <array>

#include "foundation/path_names.h"

namespace qr {

// One ring per thread: results handed to one thread are never overwritten by another's
// calls, and no lock is needed.
unistr& next_ring_slot() {
  thread_local std::array<unistr, path_ring_size> ring;
  thread_local int next = 0;
  unistr& slot = ring[size_t(next)];
  next = (next + 1) % path_ring_size;
  slot.assign(std::u16string_view());
  return slot;
}

}  // namespace qr
