#include "platform/fs/entry_read_open.h"

#include <fcntl.h>

#include <cerrno>

namespace qr::fs {

int open_entry_for_reading(int folder, const char* name) {
  constexpr int reading = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const int fd = ::openat(folder, name, reading | O_NOATIME);
  // O_NOATIME is refused (EPERM) for a file neither the caller's nor one it may change.
  if (fd >= 0 || errno != EPERM) return fd;
  return ::openat(folder, name, reading);
}

}  // namespace qr::fs
