#pragma once
// The user profile provider (provider folder "userenv"): the folder that holds every user's
// profile folder, and the profile folder of one user. "profiles_folder.txt" in the provider
// folder names the profiles folder (a Windows path); without it the profiles folder is
// "Documents and Settings" on drive C:. A user's profile folder is the profiles folder and the
// user's login name. Faults "GetProfilesDirectoryA" and "GetUserProfileDirectoryA" make the
// two questions fail.

#include <cstdint>
#include <string>

namespace qr::winbackup {

inline constexpr char userenv_provider[] = "userenv";
inline constexpr char profiles_folder_file[] = "profiles_folder.txt";

// False when the provider is not installed or the question fails.
bool profiles_directory(std::u16string& windows_path);
bool user_profile_directory(uint32_t uid, std::u16string& windows_path);

}  // namespace qr::winbackup
