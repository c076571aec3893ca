#pragma once
// The program folder the service and the desktop programs share. On an installed system it
// belongs to root and the users' group, mode 0750: only root and the group's members reach it,
// and only root makes names in it. The service alone writes what it and other users rely on
// (the catalogue, the job logs and history, the staging folders, its configuration); members
// keep their own files only, in the folders of saved jobs (3770: setgid, so what is made
// inside keeps the group; sticky, so nobody removes or renames another's file).

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "platform/service/folder_takeover.h"

namespace qr::service {

inline constexpr mode_t shared_folder_mode = 0750;
// The folders every member writes: the saved job scripts and the desktop's data. Root makes
// them and owns them, so no member holds another's way in; what a member makes inside stays
// the member's. A parent comes before its children.
inline constexpr mode_t shared_subfolder_mode = 03770;
inline constexpr const char* shared_subfolders[] = {"scripts", "scripts/backup",
                                                    "scripts/restore", "data"};
// The service's folders that members read: the catalogue (Data), the job logs and history
// (logs) and the staging folder of disc backups (Buffered, where each job's stage belongs to
// its user). Root alone writes them; setgid, so what root makes inside is the group's to
// read (a job's own folder and log are read by their user alone, by an ACL). What members
// made there before is taken over at each start (folder_takeover.h).
inline constexpr mode_t service_subfolder_mode = 02750;
inline constexpr const char* service_subfolders[] = {"Data", "logs", "Buffered"};
// The default filter lists every job may read (as its user): root writes them, the group reads
// them. A member who could write them would steer what everyone else's backups leave out.
inline constexpr mode_t shared_list_mode = 0644;
inline constexpr const char* default_exclusion_list = "defafilt.txt";
inline constexpr const char* default_inclusion_list = "incllist.txt";
// Folders of the program folder that the service alone fills and reads as root: the
// machine-wide registry (with the drive map and the replacements posted for the next start),
// the plug-ins, the emulated system providers' state, the Windows folder, the system-state
// staging folder and the run copies of the job scripts members hand over (which may hold a
// mail password: root's alone). They belong to root. One that another user made or may
// write is refused, never put right: what it holds may be that user's.
struct root_subfolder {
  const char* name;
  mode_t mode;
};
inline constexpr root_subfolder root_subfolders[] = {
    {"registry", 0755}, {"plugins", 0755}, {"winbackup", 0755},
    {"windows", 0755},  {"System", 0755},  {"runs", 0700}};
// Where the service keeps the run copies of job scripts (root_subfolders).
inline constexpr const char* run_copy_folder = "runs";

// Makes the folder, the service's folders and the shared folders (what exists is kept) and
// gives them to root, the group and their modes, takes over what others made in the service's
// folders where `files` says the service keeps its own (each thing set aside is reported to
// the journal), makes the default filter lists,
// then prepares the root folders. False, with the reason in `message`, when the group does not
// exist, a folder cannot be made or changed (changing the owner needs root), a shared folder
// or list is a link or no folder or file, or a root folder is refused. Nothing is changed
// through a link: each folder and list is opened below its parent without following one, and
// changed through that descriptor.
bool prepare_shared_folder(const std::filesystem::path& home, const std::string& group,
                           const service_files& files, std::string& message);

// Makes each of root_subfolders that is missing (as root) and checks each: "" when all may be
// used, else why one may not, naming it and what to do.
std::string prepare_root_folders(const std::filesystem::path& home);

// What keeps the calling process from the folder, naming the group: "" when it is root or a
// member, or when the group does not exist (a development build without an installed system).
std::string shared_folder_access_problem(const std::filesystem::path& home,
                                         const std::string& group);

}  // namespace qr::service
