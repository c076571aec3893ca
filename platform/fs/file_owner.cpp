#include "platform/fs/file_owner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/fs/path_mapping.h"

namespace qr::fs {

bool owned_by_root_or_caller(std::u16string_view windows_path) {
  std::string host;
  if (to_host_path(windows_path, host) != ok) return false;
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return st.st_uid == 0 || st.st_uid == ::geteuid();
}

}  // namespace qr::fs
