#pragma once
// The program folder the service and the desktop programs share. On an installed system it
// belongs to root and the users' group, mode 3770 (setgid, so what is made inside keeps the
// group; sticky, so members drop their job scripts there and nobody removes or renames
// another's file, root's folders included); its shared folders are 3770 too. Only root and the
// group's members reach it.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace qr::service {

inline constexpr mode_t shared_folder_mode = 03770;
inline constexpr mode_t shared_subfolder_mode = 03770;
// The folders every member writes: the catalogue's tables, the job logs, the saved job scripts
// and the desktop's data. Root makes them and owns them, so no member holds another's way in;
// what a member makes inside stays the member's. A parent comes before its children.
inline constexpr const char* shared_subfolders[] = {
    "Data", "logs", "scripts", "scripts/backup", "scripts/restore", "data"};
// The default filter lists every job may read (as its user): root writes them, the group reads
// them. A member who could write them would steer what everyone else's backups leave out.
inline constexpr mode_t shared_list_mode = 0644;
inline constexpr const char* default_exclusion_list = "defafilt.txt";
inline constexpr const char* default_inclusion_list = "incllist.txt";
// Folders of the program folder that the service alone fills and reads as root: the
// machine-wide registry (with the drive map and the replacements posted for the next start),
// the plug-ins, the emulated system providers' state, the Windows folder and the system-state
// staging folder. They belong to root and are 0755. Any member may create a name in the
// program folder, so such a folder is made before a member can take its name, and one that a
// member made or may write is refused, never put right: what it holds may be the member's.
inline constexpr mode_t root_subfolder_mode = 0755;
inline constexpr const char* root_subfolders[] = {"registry", "plugins", "winbackup", "windows",
                                                  "System"};

// Makes the folder and its shared folders (what exists is kept) and gives them to root, the
// group and their modes, makes the default filter lists, then prepares the root folders. False,
// with the reason in `message`, when the group does not exist, a folder cannot be made or
// changed (changing the owner needs root), a shared folder or list is a link or no folder or
// file, or a root folder is refused. Nothing is changed through a link: each folder and list is
// opened below its parent without following one, and changed through that descriptor.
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
