#pragma once
// The layout of the program folder the service and the desktop programs share
// (special_folders.h says where it is): the names and modes of its folders and of what the
// service keeps in them, stated once for everything that makes or checks one. On an installed
// system the folder belongs to root and the users' group, mode 0750: only root and the group's
// members reach it, and only root makes names in it. The service alone writes what it and
// other users rely on (the catalogue, the job logs and history, the staging folders, its
// configuration); members keep their own files only, in the folders of saved jobs (3770:
// setgid, so what is made inside keeps the group; sticky, so nobody removes or renames
// another's file).

#include <sys/types.h>

namespace qr::fs {

inline constexpr mode_t shared_folder_mode = 0750;
// The folders every member writes: the saved job scripts and the desktop's data. Root makes
// them and owns them, so no member holds another's way in; what a member makes inside stays
// the member's. A parent comes before its children.
inline constexpr mode_t shared_subfolder_mode = 03770;
inline constexpr const char* shared_subfolders[] = {"scripts", "scripts/backup", "scripts/restore",
                                                    "data"};
// The service's folders that members read: the catalogue (Data), the job logs and history
// (logs) and the staging folder of disc backups (Buffered, where each job's stage belongs to
// its user). Root alone writes them; setgid, so what root makes inside is the group's to
// read (a job's own folder and log are read by their user alone, by an ACL). What members
// made there before is taken over at each start (platform/service/folder_takeover.h).
inline constexpr mode_t service_subfolder_mode = 02750;
inline constexpr const char* stages_folder = "Buffered";
inline constexpr const char* service_subfolders[] = {"Data", "logs", stages_folder};
// What the service keeps in its folders. Files every member reads (the catalogue's tables,
// memo files and indexes, which the table engine makes so wherever it makes them, the job
// history, the log lists) are root's, read by the group. A job's own folder and its log are
// root's alone, an ACL naming their readers (the job's user and the administrators).
inline constexpr mode_t shared_file_mode = 0640;
inline constexpr mode_t own_file_mode = 0600;
inline constexpr mode_t own_folder_mode = 0700;
// A job's stage in stages_folder: made for the job's user, and hers alone.
inline constexpr mode_t stage_mode = 0700;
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
// Where the service keeps the run copies of job scripts, each its maker's alone.
inline constexpr const char* run_copy_folder = "runs";
inline constexpr mode_t run_copy_folder_mode = 0700;
inline constexpr mode_t run_copy_mode = 0600;
inline constexpr root_subfolder root_subfolders[] = {
    {"registry", 0755}, {"plugins", 0755}, {"winbackup", 0755},
    {"windows", 0755},  {"System", 0755},  {run_copy_folder, run_copy_folder_mode}};

}  // namespace qr::fs
