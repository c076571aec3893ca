#include "platform/fs/user_state_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/fs/home_folder.h"
#include "platform/fs/path_mapping.h"

namespace qr::fs {
namespace {

std::filesystem::path state_home() {
  const char* xdg = std::getenv("XDG_STATE_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const std::filesystem::path home = home_folder();
  if (home.empty()) return {};
  return home / ".local" / "state";
}

// The folder exists, is no link, belongs to this user and nobody else may enter it.
bool owner_only(const std::filesystem::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return false;
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

std::filesystem::path user_state_folder_name() {
  const std::filesystem::path home = state_home();
  return home.empty() ? home : home / "quorkeeper";
}

bool user_state_folder(std::filesystem::path& out) {
  out.clear();
  const std::filesystem::path home = state_home();
  if (home.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(home, ec);
  const std::filesystem::path folder = user_state_folder_name();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  if (!owner_only(folder)) return false;
  std::u16string windows;
  std::string host;
  if (to_windows_path(folder.string(), windows) != ok ||
      to_host_path(windows, host) != ok)
    return false;
  out = host;
  return true;
}

}  // namespace qr::fs
