#pragma once
// The folders of the shared program folder that every member of the users' group saves into.
// On an installed system the service makes them, at install and at every start, root's and
// the group's with the setgid and sticky bits (3770): each member saves beside the others,
// and nobody removes or renames what another made. The desktop uses them as they are and
// never makes them: a folder of its own, made with its user's umask, would shut every other
// member out. Only where the system is not installed (a development build or a test, whose
// program folder is its own user's: platform/security/installed_system.h) does the desktop
// make a missing one, as it needs it.

#include <string>

namespace qr::desktop {

enum class shared_folder {
  scripts,          // "scripts"
  backup_scripts,   // "scripts/backup": saved backup jobs
  restore_scripts,  // "scripts/restore": saved restore jobs
  data,             // "data"
};

// The folder's host path below `program_folder` (a host path), without a trailing '/'.
std::string shared_folder_path(const std::string& program_folder, shared_folder folder);

// Readies the folder for use: "" when it is there, or was made where the system is not
// `installed`; else what the user is told, naming it. Without `installed`, the program folder
// decides (sec::installed_system).
std::string prepare_shared_folder(const std::string& program_folder, shared_folder folder,
                                  bool installed);
std::string prepare_shared_folder(const std::string& program_folder, shared_folder folder);
// The same for a shared folder named by its host path (one given to a caller as a folder).
std::string prepare_shared_folder_at(const std::string& path);

}  // namespace qr::desktop
