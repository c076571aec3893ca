#include "platform/xbase/file_lock.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/xbase/codes.h"

namespace qr::xbase {
namespace {

int set_lock(int fd, short type, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // to the end of the file, however it grows
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return code::success;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return code::locked;
    return code::err_lock;
  }
}

}  // namespace

int lock_whole_file(int fd, int timeout_ms, lock_kind kind) {
  const short type = kind == lock_kind::write ? F_WRLCK : F_RDLCK;
  if (timeout_ms < 0) return set_lock(fd, type, true);
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int rc = set_lock(fd, type, false);
    if (rc != code::locked) return rc;
    auto now = clock::now();
    if (now >= deadline) return code::locked;
    std::this_thread::sleep_for(std::min<clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

int unlock_whole_file(int fd) {
  return set_lock(fd, F_UNLCK, false) == code::success ? code::success : code::err_lock;
}

}  // namespace qr::xbase
