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

// Makes the folder and its subfolders (what exists is kept) and gives them the group and
// modes. False, with the reason in `message`, when the group does not exist or a folder
// cannot be made or changed (changing the owner needs root).
bool prepare_shared_folder(const std::filesystem::path& home, const std::string& group,
                           std::string& message);

// What keeps the calling process from the folder, naming the group: "" when it is root or a
// member, or when the group does not exist (a development build without an installed system).
std::string shared_folder_access_problem(const std::filesystem::path& home,
                                         const std::string& group);

}  // namespace qr::service
