#pragma once
// The folder of the latest restored file, kept open for the next one. A set holds the files
// of a folder one after another, so a restore that keeps the folder walks to it once rather
// than once per file (a walk is a syscall per step, plus making the root).
//
// The kept descriptor names the folder itself, reached without following links. Renaming a
// folder of the path afterwards, or planting a link in its place, cannot make it lead
// anywhere else: files made relative to it still land in that very folder, as they would have
// had the change come just after a walk. A cache lives for one restore run only, so nothing
// that changed on the disk between runs is missed.
//
// The folder kept and the files being restored into it share one descriptor, closed when the
// last of them lets it go: a copy for each file would cost a syscall to make and one to close.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/item/restore_place.h"
#include "foundation/unistr.h"

namespace qr::engine {

// An open folder, closed with its last holder.
class folder_descriptor {
 public:
  explicit folder_descriptor(int fd) : fd_(fd) {}
  ~folder_descriptor();
  folder_descriptor(const folder_descriptor&) = delete;
  folder_descriptor& operator=(const folder_descriptor&) = delete;
  int fd() const { return fd_; }
  // Whether the folder is known to have no default ACL, so a file made in it gets no ACL
  // from it. Asked of the folder once: a restore sets folders' ACLs only after their files.
  bool gives_no_acl() const;

 private:
  enum : int { not_asked, none, some };
  const int fd_;
  mutable std::atomic<int> default_acl_{not_asked};
};
using shared_folder = std::shared_ptr<const folder_descriptor>;

// Runs of files of one folder a window of files handed to workers holds at most
// (in_order_window.h), each run keeping its folder open: well inside the 1,024 descriptors a
// process is given by default, whatever else the job holds. Over folders of one file each, a
// window of thousands of files would otherwise hold as many descriptors.
inline constexpr size_t window_folders = 64;

class folder_cache {
 public:
  folder_cache() = default;
  folder_cache(const folder_cache&) = delete;
  folder_cache& operator=(const folder_cache&) = delete;

  // The folder holding the place's leaf when that is the folder kept; null otherwise.
  shared_folder reuse(const restore_place& place) const;
  // Keeps `folder`, the folder holding the place's leaf, in place of the one kept.
  void keep(const restore_place& place, shared_folder folder);
  // Lets the folder kept go: the next file walks again.
  void forget();

 private:
  bool holds(const restore_place& place) const;

  shared_folder folder_;
  unistr root_;
  std::vector<std::u16string> folders_;  // the place's steps without its leaf
};

}  // namespace qr::engine
