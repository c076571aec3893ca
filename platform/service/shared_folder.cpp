#include "platform/service/shared_folder.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/security/trusted_path.h"

namespace qr::service {
namespace {

bool group_id(const std::string& name, gid_t& gid) {
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return false;
  gid = entry.gr_gid;
  return true;
}

bool in_group(gid_t gid) {
  if (::getegid() == gid) return true;
  const int n = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(n > 0 ? size_t(n) : 0);
  if (n > 0 && ::getgroups(n, groups.data()) < 0) return false;
  return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// Makes a folder when missing, then sets owner root, the group and the mode. The folder is
// never a link: a link in its place is refused rather than followed.
bool prepare(const std::filesystem::path& folder, gid_t gid, mode_t mode, std::string& message) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    message = folder.string() + " cannot be made a folder.";
    return false;
  }
  if (::lchown(folder.c_str(), 0, gid) != 0 || ::chmod(folder.c_str(), mode) != 0) {
    message = folder.string() + " cannot be given to root and its group (run as root).";
    return false;
  }
  return true;
}

}  // namespace

bool prepare_shared_folder(const std::filesystem::path& home, const std::string& group,
                           std::string& message) {
  gid_t gid = 0;
  if (!group_id(group, gid)) {
    message = "The group \"" + group + "\" does not exist; create it (groupadd " + group +
              ") and add the system's users to it.";
    return false;
  }
  if (!prepare(home, gid, shared_folder_mode, message)) return false;
  for (const char* sub : shared_subfolders)
    if (!prepare(home / sub, gid, shared_subfolder_mode, message)) return false;
  message = prepare_root_folders(home);
  return message.empty();
}

std::string prepare_root_folders(const std::filesystem::path& home) {
  for (const char* sub : root_subfolders) {
    const std::filesystem::path folder = home / sub;
    // Made with no group or other write from the first moment, whatever the umask; the
    // group is the program folder's.
    if (::mkdir(folder.c_str(), 0700) == 0 &&
        (::lchown(folder.c_str(), 0, gid_t(-1)) != 0 ||
         ::chmod(folder.c_str(), root_subfolder_mode) != 0))
      return folder.string() + " cannot be given to root (run as root).";
    if (std::string problem = sec::trust_problem(folder.string(), sec::path_kind::folder);
        !problem.empty())
      return problem + "; it is not used, since a user of the system may have filled it. "
                       "Remove it: it is made anew, owned by root, at the next start.";
  }
  return "";
}

std::string shared_folder_access_problem(const std::filesystem::path& home,
                                         const std::string& group) {
  gid_t gid = 0;
  if (::geteuid() == 0 || !group_id(group, gid) || in_group(gid)) return "";
  return "Only root and members of the group \"" + group + "\" may use " + home.string() +
         "; ask an administrator to add you to it.";
}

}  // namespace qr::service
