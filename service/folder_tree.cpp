#include "service/folder_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/fs/guarded_open.h"

namespace qr::host {
namespace {

// Empties the folder open as `fd` (which this takes over).
void empty_folder(int fd) {
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    ::close(fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(::dirfd(listing), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(::dirfd(listing), name.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) empty_folder(sub);
      ::unlinkat(::dirfd(listing), name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(::dirfd(listing), name.c_str(), 0);
    }
  }
  ::closedir(listing);
}

}  // namespace

bool remove_folder_tree(const std::string& folder) {
  // The trees removed lie where others may make names (the program folder's Data/, a drive's
  // folder): a link at any step of the path would take the removal elsewhere.
  fs::guard_result why;
  const int fd = fs::guarded_open(folder, O_RDONLY, fs::entry_rule{fs::entry_kind::folder}, why);
  if (fd < 0) return false;
  empty_folder(fd);
  ::rmdir(folder.c_str());
  return true;
}

}  // namespace qr::host
