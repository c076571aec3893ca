/*
 * Decides from a single stat of the program folder and the group's gid; an empty path, a failed
 * stat or an unknown group gives false.
 */
#include "platform/security/installed_system.h"

#include <sys/stat.h>

#include "platform/fs/special_folders.h"

namespace qr::sec {

bool installed_system(const std::string& program_folder, const char* group) {
  struct stat st {};
  if (program_folder.empty() || ::stat(program_folder.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode) || st.st_uid != 0)
    return false;
  uint32_t gid = 0;
  return group_id(group, gid) && st.st_gid == gid;
}

bool installed_system() { return installed_system(fs::program_folder_host()); }

}  // namespace qr::sec
