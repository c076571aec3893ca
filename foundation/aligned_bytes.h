#pragma once
// aligned_bytes: a buffer of bytes whose start lies on a boundary of `byte_alignment`, as a
// read that goes straight from the disk into memory (file_handle::read_around_cache) needs.
// It is left unset, like make_unique_for_overwrite.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qr {

// A boundary every disk's block size divides.
inline constexpr size_t byte_alignment = 4096;

struct aligned_free {
  void operator()(uint8_t* bytes) const;
};

using aligned_bytes = std::unique_ptr<uint8_t[], aligned_free>;

// `size` bytes from a boundary; throws std::bad_alloc when there is no room.
aligned_bytes make_aligned_bytes(size_t size);

}  // namespace qr
