#pragma once
// Test helper: an open file description's lock on a range of an object's bytes, taken without
// waiting, as another process (or a member attacking the object) would take it.

#include <fcntl.h>
#include <sys/types.h>

namespace qr::test {

// True when the range is now locked; `type` is F_RDLCK or F_WRLCK.
inline bool lock_bytes(int fd, short type, off_t start, off_t length) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

}  // namespace qr::test
