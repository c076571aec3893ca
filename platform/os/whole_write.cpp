#include "platform/os/whole_write.h"

#include <unistd.h>

#include <cerrno>

namespace qr::os {

bool write_whole(int fd, const void* data, size_t size) {
  const auto* rest = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, rest, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A write that takes nothing would take nothing again: the file is full.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    rest += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace qr::os
