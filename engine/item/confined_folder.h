#pragma once
// The folder that holds a restore target, reached from the target's root one step at a time
// without following any symbolic link (a link planted in the target, or one the restore did
// not create, is refused rather than followed), so every file the restore creates, replaces
// or removes lies beneath that root. Files are then opened, renamed and removed relative to
// the folder, never again by path.

#include <sys/types.h>

#include <cerrno>

#include <string>

#include "engine/item/folder_cache.h"
#include "engine/item/restore_place.h"
#include "platform/fs/fs_codes.h"

namespace qr::engine {

class confined_folder {
 public:
  confined_folder() = default;
  confined_folder(const confined_folder&) = delete;
  confined_folder& operator=(const confined_folder&) = delete;

  // Opens the folder of the place's last step; with `make_folders` missing folders (the root
  // included) are created. fs::ok, cant_resolve_filename when a step is a symbolic link,
  // path_not_found when a folder is missing or a step is no folder, or the host's reason.
  // With `folders`, the folder it keeps is taken when it is this one, and the folder reached
  // is kept for the next place.
  fs::result open(const restore_place& place, bool make_folders, folder_cache* folders = nullptr);
  void close();

  bool is_open() const { return folder_ != nullptr; }
  int fd() const { return folder_ ? folder_->fd() : -1; }
  // The same for every file reached through one descriptor of the folder (null when closed).
  const void* identity() const { return folder_.get(); }
  // Whether a file made in the folder is known to get no ACL from it (folder_cache.h).
  bool gives_no_acl() const { return folder_ != nullptr && folder_->gives_no_acl(); }
  // The host name of the place's last step.
  const std::string& leaf() const { return leaf_; }
  // openat of a name in the folder with O_NOFOLLOW and O_CLOEXEC added; -1 with errno.
  int open_entry(const std::string& name, int flags, mode_t mode = 0600) const;
  // Opens the leaf for reading when it is a regular file; -1 otherwise, with `other_kind` set
  // when something else stands there (a named pipe, socket or device node is never opened:
  // a pipe would hold the reader for ever, a device would be read).
  int open_regular_leaf(bool& other_kind) const;
  // A fresh name for an entry made beside the leaf and then renamed over it, so the leaf is
  // replaced whole and never written through.
  static std::string temp_name();
  // How many temporary names are tried before a folder is taken to be full of them.
  static constexpr int temp_attempts = 100;
  // Makes an entry under a fresh temporary name with `make` (0, or -1 with errno; EEXIST has
  // another name tried) and renames it over the leaf, replacing the entry itself (a link is
  // not followed, a folder stays). The temporary entry goes when the rename fails. fs::ok or
  // the host's reason.
  template <typename Make>
  fs::result replace_leaf(Make&& make) const;

 private:
  fs::result rename_over_leaf(const std::string& temp) const;

  shared_folder folder_;
  std::string leaf_;
};

template <typename Make>
fs::result confined_folder::replace_leaf(Make&& make) const {
  for (int i = 0; i < temp_attempts; ++i) {
    const std::string temp = temp_name();
    if (make(temp.c_str()) == 0) return rename_over_leaf(temp);
    if (errno != EEXIST) return fs::from_errno(errno);
  }
  return fs::from_errno(EEXIST);
}

}  // namespace qr::engine
