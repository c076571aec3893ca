#include "platform/sync/abandoned_objects.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sync/folder_handle.h"
#include "platform/sync/segment.h"

namespace qr::sync {

namespace {

// The start of every object's file name (object_name.h).
constexpr std::string_view object_prefix = "qr-";

std::shared_ptr<detail::object_folder> own_folder() {
  std::shared_ptr<detail::object_folder> folder;
  detail::open_folder(object_home::own, detail::folder_use::write, folder);
  return folder;
}

std::vector<std::string> object_files(const detail::object_folder& folder) {
  std::vector<std::string> names;
  const int listing = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (entries == nullptr) {
    if (listing >= 0) ::close(listing);
    return names;
  }
  while (const dirent* entry = ::readdir(entries)) {
    if (std::string_view(entry->d_name).starts_with(object_prefix)) names.emplace_back(entry->d_name);
  }
  ::closedir(entries);
  return names;
}

}  // namespace

size_t remove_abandoned_objects() {
  size_t removed = 0;
  detail::as_process_owner([&removed] {
    const std::shared_ptr<detail::object_folder> folder = own_folder();
    if (!folder) return;
    detail::gate_hold gate(*folder);
    if (!gate.held()) return;
    for (const std::string& name : object_files(*folder))
      if (detail::remove_if_abandoned(*folder, name)) ++removed;
  });
  return removed;
}

void leave_named_objects() {
  // Each shared library that carries this code keeps a registry of its own, but every object
  // is held through a descriptor of the process: they are found there, whichever copy opened
  // them. An object opened by two copies is left twice; the second finds the first gone.
  detail::as_process_owner([] {
    const std::shared_ptr<detail::object_folder> folder = own_folder();
    DIR* fds = folder ? ::opendir("/proc/self/fd") : nullptr;
    if (fds == nullptr) return;
    while (const dirent* entry = ::readdir(fds)) {
      const int fd = std::atoi(entry->d_name);
      if (fd <= STDERR_FILENO || fd == ::dirfd(fds)) continue;
      const int flags = ::fcntl(fd, F_GETFL);
      struct stat held {}, named {};
      char target[PATH_MAX];
      const ssize_t n = ::readlink(("/proc/self/fd/" + std::string(entry->d_name)).c_str(),
                                   target, sizeof target - 1);
      if (flags < 0 || (flags & O_ACCMODE) != O_RDWR || n <= 0 || ::fstat(fd, &held) != 0 ||
          !S_ISREG(held.st_mode))
        continue;
      const std::string_view path(target, size_t(n));
      const std::string name(path.substr(path.rfind('/') + 1));
      // The file still under its name in our folder (a removed one has nothing left to take).
      if (!name.starts_with(object_prefix) ||
          ::fstatat(folder->fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
          named.st_dev != held.st_dev || named.st_ino != held.st_ino)
        continue;
      detail::leave_description(fd, *folder, name);
    }
    ::closedir(fds);
  });
}

}  // namespace qr::sync
