#include "service/folder_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/fs/folder_entries.h"
#include "platform/fs/guarded_open.h"

namespace qr::host {
bool remove_folder_tree(const std::string& folder) {
  // The trees removed lie where others may make names (the program folder's Data/, a drive's
  // folder): a link at any step of the path would take the removal elsewhere.
  fs::guard_result why;
  const int fd = fs::guarded_open(folder, O_RDONLY, fs::entry_rule{fs::entry_kind::folder}, why);
  if (fd < 0) return false;
  fs::remove_entries(fd, [](const std::string&, const struct stat&) { return true; });
  ::close(fd);
  ::rmdir(folder.c_str());
  return true;
}

}  // namespace qr::host
