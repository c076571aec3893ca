#pragma once
// The program folder the service and the desktop programs share. On an installed system it
// belongs to root and the users' group, mode 3770 (setgid, so what is made inside keeps the
// group; sticky, so members drop their job scripts there and nobody removes another's file);
// its "Data" and "logs" folders are 2770. Only root and the group's members reach it.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace qr::service {

inline constexpr mode_t shared_folder_mode = 03770;
inline constexpr mode_t shared_subfolder_mode = 02770;
inline constexpr const char* shared_subfolders[] = {"Data", "logs"};
// Folders of the program folder that the service alone fills and reads as root: the
// machine-wide registry (with the drive map and the replacements posted for the next start),
// the plug-ins, the emulated system providers' state and the Windows folder. They belong to
// root and are 0755. Any member may create a name in the program folder, so such a folder is
// made before a member can take its name, and one that a member made or may write is refused,
// never put right: what it holds may be the member's.
inline constexpr mode_t root_subfolder_mode = 0755;
inline constexpr const char* root_subfolders[] = {"registry", "plugins", "winbackup", "windows"};

// Makes the folder and its subfolders (what exists is kept) and gives them the group and
// modes, then prepares the root folders. False, with the reason in `message`, when the group
// does not exist, a folder cannot be made or changed (changing the owner needs root) or a
// root folder is refused.
bool prepare_shared_folder(const std::filesystem::path& home, const std::string& group,
                           std::string& message);

// Makes each of root_subfolders that is missing (as root) and checks each: "" when all may be
// used, else why one may not, naming it and what to do.
std::string prepare_root_folders(const std::filesystem::path& home);

// What keeps the calling process from the folder, naming the group: "" when it is root or a
// member, or when the group does not exist (a development build without an installed system).
std::string shared_folder_access_problem(const std::filesystem::path& home,
                                         const std::string& group);

}  // namespace qr::service
