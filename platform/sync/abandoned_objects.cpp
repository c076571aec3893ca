#include "platform/sync/abandoned_objects.h"

#include <dirent.h>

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

}  // namespace qr::sync
