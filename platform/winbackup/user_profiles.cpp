#include "platform/winbackup/user_profiles.h"

#include <fstream>

#include "platform/fs/name_mapping.h"
#include "platform/os/user_account.h"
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
  const std::optional<os::user_account> account = os::user_account_of(uid);
  if (!account) return false;
  windows_path = folder + u"\\" + fs::from_utf8(account->name);
  return true;
}

}  // namespace qr::winbackup
