#include "platform/winbackup/user_profiles.h"

#include <pwd.h>

#include <fstream>
#include <vector>

#include "platform/fs/name_mapping.h"
#include "platform/winbackup/provider_root.h"

namespace qr::winbackup {

bool profiles_directory(std::u16string& windows_path) {
  if (!provider_present(userenv_provider) || injected_fault("GetProfilesDirectoryA") != 0)
    return false;
  std::ifstream in(provider_folder(userenv_provider) + "/" + profiles_folder_file);
  std::string line;
  if (!std::getline(in, line) || line.empty()) line = "C:\\Documents and Settings";
  if (!line.empty() && line.back() == '\r') line.pop_back();
  windows_path = fs::from_utf8(line);
  return true;
}

bool user_profile_directory(uint32_t uid, std::u16string& windows_path) {
  if (injected_fault("GetUserProfileDirectoryA") != 0) return false;
  std::u16string folder;
  if (!profiles_directory(folder)) return false;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return false;
  windows_path = folder + u"\\" + fs::from_utf8(found->pw_name);
  return true;
}

}  // namespace qr::winbackup
