#include "platform/fs/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace qr::fs {

bool folder_entries(int folder, std::vector<std::string>& names) {
  names.clear();
  // An open file description of its own, so that the caller's position is not moved.
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return false;
  DIR* dir = ::fdopendir(listed);
  if (dir == nullptr) {
    ::close(listed);
    return false;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return true;
}

bool remove_entries(int folder, const entry_choice& chosen) {
  std::vector<std::string> names;
  if (!folder_entries(folder, names)) return false;
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !chosen(name, st))
      continue;
    if (!S_ISDIR(st.st_mode)) {
      ::unlinkat(folder, name.c_str(), 0);
      continue;
    }
    const int below =
        ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (below < 0) continue;
    remove_entries(below, chosen);
    ::close(below);
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  }
  return true;
}

}  // namespace qr::fs
