#include "engine/item/folder_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace qr::engine {

bool folder_cache::holds(const restore_place& place) const {
  return fd_ >= 0 && !place.steps.empty() && place.steps.size() - 1 == folders_.size() &&
         std::equal(folders_.begin(), folders_.end(), place.steps.begin()) &&
         place.root.view() == root_.view();
}

int folder_cache::reuse(const restore_place& place) const {
  return holds(place) ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
}

void folder_cache::keep(const restore_place& place, int fd) {
  if (holds(place) || place.steps.empty()) return;
  forget();
  fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) return;
  root_ = place.root;
  folders_.assign(place.steps.begin(), place.steps.end() - 1);
}

void folder_cache::forget() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  folders_.clear();
}

}  // namespace qr::engine
