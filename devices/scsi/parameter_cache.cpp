/*
 * Decides whether an open parameter file must be parsed again by comparing its fstat state with
 * that of the last read. When fstat fails, the file is parsed every time.
 */
#include "devices/scsi/parameter_cache.h"

namespace qr {
namespace {

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether `later` lies at least `seconds` after `earlier`.
bool apart(const timespec& earlier, const timespec& later, int64_t seconds) {
  const int64_t ns = (int64_t(later.tv_sec) - int64_t(earlier.tv_sec)) * 1000000000 +
                     (int64_t(later.tv_nsec) - int64_t(earlier.tv_nsec));
  return ns >= seconds * 1000000000;
}

}  // namespace

parameter_cache::instants parameter_cache::system_clock() {
  instants now;
  ::clock_gettime(CLOCK_REALTIME, &now.real);
  ::clock_gettime(CLOCK_MONOTONIC, &now.steady);
  return now;
}

bool parameter_cache::identity::operator==(const identity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         same_time(modified, other.modified) && same_time(changed, other.changed);
}

void parameter_cache::refresh(FILE* file) {
  struct stat info {};
  const bool known = ::fstat(::fileno(file), &info) == 0;
  identity state;
  if (known) state = {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
  const bool same = known && known_ && state == read_as_;
  if (same && reusable_) return;
  // Taken before the read, so that a slow read cannot make a freshly stamped state count as
  // settled.
  const instants now = now_();
  ini_.read(file);
  ++reads_;
  // Kept over rereads of the same state, so the steady span can reach two seconds even when the
  // file's change time lies ahead of this clock.
  if (!same) first_seen_ = now.steady;
  read_as_ = state;
  known_ = known;
  reusable_ = known && (apart(info.st_ctim, now.real, settled_seconds) ||
                        apart(first_seen_, now.steady, settled_seconds));
}

}  // namespace qr
