#pragma once
// A file whose reads a test holds, so that a job can be stopped, paused or looked at while it
// is surely in the middle of its work, however busy the machine, or so that a read hangs as
// one on a hung network mount does: the kernel's permission events (fanotify) stop the n-th
// read of the file (or listing of the folder), or its n-th open where the test asks, by
// whatever process, until the test lets it go. Earlier ones pass at once, later ones wait
// with the held one; once released, every one passes and the watch ends.
//
// Permission events need CAP_SYS_ADMIN: `watch` says false without it (a test skips then).
// If the test ends without `release`, the destructor releases: a held reader never stays held.

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace qr::testing {

class held_reads {
 public:
  held_reads() = default;
  held_reads(const held_reads&) = delete;
  held_reads& operator=(const held_reads&) = delete;
  ~held_reads() { release(); }

  enum class held { reads, opens };

  // Starts watching `path` (which must exist) for what `what` says; false when the kernel
  // refuses. A folder's reads are its listings.
  bool watch(const std::string& path, held what = held::reads) {
    group_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_LARGEFILE);
    if (group_ < 0) return false;
    struct stat st {};
    const uint64_t mask =
        (what == held::opens ? FAN_OPEN_PERM : FAN_ACCESS_PERM) |
        (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? FAN_ONDIR : 0);
    if (::fanotify_mark(group_, FAN_MARK_ADD, mask, AT_FDCWD, path.c_str()) != 0) {
      release();
      return false;
    }
    return true;
  }

  // Lets reads pass until the `nth` (counted from 1 since `watch`), which is held; true once
  // it is, false when it did not come within `patience`.
  bool hold_read(int nth, std::chrono::milliseconds patience) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (held_ < 0 && group_ >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{group_, POLLIN, 0};
      if (::poll(&p, 1, int(std::min<long long>(left.count(), 1000))) <= 0) continue;
      alignas(fanotify_event_metadata) char buffer[4096];
      const ssize_t got = ::read(group_, buffer, sizeof buffer);
      if (got <= 0) continue;
      auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
      for (ssize_t rest = got; FAN_EVENT_OK(event, rest); event = FAN_EVENT_NEXT(event, rest)) {
        if (event->fd < 0) continue;
        if (held_ < 0 && ++seen_ >= nth) {
          held_ = event->fd;
        } else {
          answer(event->fd);
        }
      }
    }
    return held_ >= 0;
  }

  // Lets the held read and every later one go, and ends the watch.
  void release() {
    if (held_ >= 0) answer(held_);
    held_ = -1;
    // Closing the group lets anything still waiting on it pass.
    if (group_ >= 0) ::close(group_);
    group_ = -1;
  }

 private:
  void answer(int fd) {
    fanotify_response response{fd, FAN_ALLOW};
    if (::write(group_, &response, sizeof response) != sizeof response) {
      // The group goes with the watch; its closing lets the reader pass.
    }
    ::close(fd);
  }

  int group_ = -1;
  int held_ = -1;
  int seen_ = 0;
};

}  // namespace qr::testing
