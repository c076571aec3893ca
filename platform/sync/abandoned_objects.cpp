#include "platform/sync/abandoned_objects.h"

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sync/segment.h"

namespace qr::sync {

namespace {

// Where the host keeps POSIX shared memory, and the start of every segment name of ours
// (object_name.h).
constexpr char shared_memory_folder[] = "/dev/shm";
constexpr std::string_view segment_prefix = "qr-";

}  // namespace

size_t remove_abandoned_objects() {
  DIR* folder = ::opendir(shared_memory_folder);
  if (folder == nullptr) return 0;
  size_t removed = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with(segment_prefix) && detail::remove_if_abandoned("/" + std::string(name)))
      ++removed;
  }
  ::closedir(folder);
  return removed;
}

void leave_named_objects() {
  // Each shared library that carries this code keeps a registry of its own, but every segment
  // is held through a descriptor of the process: they are found there, whichever copy opened
  // them. A segment opened by two copies is left twice; the second finds the first gone.
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return;
  const std::string folder = std::string(shared_memory_folder) + "/";
  while (const dirent* entry = ::readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    if (fd <= STDERR_FILENO || fd == ::dirfd(fds)) continue;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::string(entry->d_name)).c_str(),
                                 target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string_view path(target, size_t(n));
    // A name already removed reads " (deleted)": nothing is left to take away.
    if (!path.starts_with(folder) || path.find(' ') != std::string_view::npos) continue;
    const std::string_view name = path.substr(folder.size());
    if (name.starts_with(segment_prefix)) detail::leave_description(fd, "/" + std::string(name));
  }
  ::closedir(fds);
}

}  // namespace qr::sync
