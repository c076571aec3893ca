/*
 * Walks from the root of a restore place to the folder of its last step, opening each folder
 * relative to the one before, and keeps the result as folder_ plus the host name leaf_. The other
 * member calls act on that pair, so they need an open that answered ok. A folder cache may supply
 * the folder and skip the walk.
 */
#include "engine/item/confined_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "foundation/unc_files.h"
#include "platform/fs/drive_open.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"

namespace qr::engine {

namespace {

// Atomic because threads share it: two calls at once still draw different numbers.
std::atomic<unsigned> temp_counter{0};

inline constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// `error` is passed in because the fstatat here may overwrite errno.
fs::result step_failure(int folder, const std::string& name, int error) {
  // O_NOFOLLOW on a link answers ELOOP, or ENOTDIR when O_DIRECTORY is checked first.
  struct stat st;
  if (error == ELOOP ||
      (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)))
    return fs::cant_resolve_filename;
  if (error == ENOTDIR || error == ENOENT) return fs::path_not_found;
  return fs::from_errno(error);
}

}  // namespace

fs::result confined_folder::open(const restore_place& place, bool make_folders,
                                 folder_cache* folders) {
  close();
  if (place.steps.empty()) return fs::path_not_found;
  if (folders != nullptr) {
    folder_ = folders->reuse(place);
    if (folder_ != nullptr) {
      leaf_ = fs::linux_name(place.steps.back());
      return fs::ok;
    }
  }
  if (make_folders) unc_mkdirs(place.root);
  int fd = -1;
  fs::result r = fs::open_in_drive(place.root.view(), O_RDONLY | O_DIRECTORY, fd);
  if (r != fs::ok) return r;
  // The last step is left out, as it becomes the leaf: for steps a, b, c.txt the loop opens a,
  // then b inside a.
  for (size_t i = 0; i + 1 < place.steps.size(); ++i) {
    const std::string name = fs::linux_name(place.steps[i]);
    int next = ::openat(fd, name.c_str(), folder_flags);
    if (next < 0 && errno == ENOENT && make_folders) {
      // EEXIST means the name appeared after the failed openat; opening it with the same flags
      // still refuses a link.
      if (::mkdirat(fd, name.c_str(), 0777) == 0 || errno == EEXIST)
        next = ::openat(fd, name.c_str(), folder_flags);
    }
    // Worked out before the close, since step_failure looks the name up through fd and close may
    // change errno.
    const fs::result failure = next < 0 ? step_failure(fd, name, errno) : fs::ok;
    ::close(fd);
    if (next < 0) return failure;
    fd = next;
  }
  folder_ = std::make_shared<const folder_descriptor>(fd);
  leaf_ = fs::linux_name(place.steps.back());
  if (folders != nullptr) folders->keep(place, folder_);
  return fs::ok;
}

void confined_folder::close() {
  folder_.reset();
  leaf_.clear();
}

int confined_folder::open_entry(const std::string& name, int flags, mode_t mode) const {
  return ::openat(fd(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

int confined_folder::open_regular_leaf(bool& other_kind) const {
  other_kind = false;
  struct stat st;
  if (::fstatat(fd(), leaf_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  other_kind = !S_ISREG(st.st_mode);
  if (other_kind) return -1;
  // Something else may have taken the name since: it is opened without waiting and checked.
  const int file = open_entry(leaf_, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (file < 0) return -1;
  // Checks the descriptor, not the name, so a swap after the first look is caught; O_NONBLOCK
  // keeps the open of a pipe from hanging until then.
  if (::fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) {
    other_kind = true;
    ::close(file);
    return -1;
  }
  ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK);
  return file;
}

std::string confined_folder::temp_name() {
  // The process id, asked once: the counter keeps the names of one process apart, and a name
  // some other process took is tried again by the caller.
  static const std::string prefix = ".qr-restore-" + std::to_string(::getpid()) + "-";
  return prefix + std::to_string(temp_counter++);
}

fs::result confined_folder::rename_over_leaf(const std::string& temp) const {
  if (::renameat(fd(), temp.c_str(), fd(), leaf_.c_str()) == 0) return fs::ok;
  // Saved first, as unlinkat may overwrite errno.
  const int error = errno;
  ::unlinkat(fd(), temp.c_str(), 0);
  return fs::from_errno(error);
}

}  // namespace qr::engine
