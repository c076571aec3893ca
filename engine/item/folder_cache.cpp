/*
 * Remembers one open folder by its root and the steps above the leaf, so a later place with the
 * same ones shares its descriptor.
 */
#include "engine/item/folder_cache.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>

namespace qr::engine {

folder_descriptor::~folder_descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool folder_descriptor::gives_no_acl() const {
  int known = default_acl_.load(std::memory_order_relaxed);
  if (known == not_asked) {
    // No such attribute at all: anything else (another error, no ACLs on this file system)
    // leaves the question open.
    const bool absent =
        ::fgetxattr(fd_, "system.posix_acl_default", nullptr, 0) < 0 && errno == ENODATA;
    // An error counts as some too, so the answer is false and later calls do not ask again.
    known = absent ? none : some;
    default_acl_.store(known, std::memory_order_relaxed);
  }
  return known == none;
}

bool folder_cache::holds(const restore_place& place) const {
  // The empty check keeps size() - 1 from wrapping, and equal lengths keep std::equal inside
  // place.steps: steps a, b, f match kept folders a, b (3 - 1 == 2).
  return folder_ != nullptr && !place.steps.empty() && place.steps.size() - 1 == folders_.size() &&
         std::equal(folders_.begin(), folders_.end(), place.steps.begin()) &&
         place.root.view() == root_.view();
}

shared_folder folder_cache::reuse(const restore_place& place) const {
  return holds(place) ? folder_ : nullptr;
}

void folder_cache::keep(const restore_place& place, shared_folder folder) {
  if (holds(place) || place.steps.empty() || folder == nullptr) return;
  folder_ = std::move(folder);
  root_ = place.root;
  folders_.assign(place.steps.begin(), place.steps.end() - 1);
}

void folder_cache::forget() {
  // root_ may stay, since holds tests folder_ for null first.
  folder_.reset();
  folders_.clear();
}

}  // namespace qr::engine
