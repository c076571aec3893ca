#pragma once
// Writing a buffer whole to a file descriptor at its offset. A write may take fewer bytes than
// it was given (a signal after part of them, a pipe or a file near its limit) or be cut short
// by a signal before any: the rest is written again until every byte is, and a write that
// fails or takes nothing ends it. Nothing is written past what was given.

#include <cstddef>
#include <string_view>

namespace qr::os {

// True when all `size` bytes of `data` were written; else false with errno set (ENOSPC when
// the file took nothing), and the bytes before the failure may have been written.
bool write_whole(int fd, const void* data, size_t size);
inline bool write_whole(int fd, std::string_view bytes) {
  return write_whole(fd, bytes.data(), bytes.size());
}

}  // namespace qr::os
