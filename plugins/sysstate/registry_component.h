#pragma once
// The registry component: the command "b" saves every first-level key of the local machine,
// the users and the current user into the staging folder, one work file "QOR%05u" each with
// its hive map and a line of the recovery map "DR.MAP"; the command "r" posts every saved key
// for replacement at the next start. When the directory or the certificate restore of the
// same run succeeded, the saved SYSTEM key is first merged with the running system's
// "restore in progress" keys, so that they survive the restart.
//
// The work file numbers run on across the jobs of one process and are never reset. The lines
// of this component go to the plug-in's log.

#include <string>

namespace qr::sysstate {

// Results of the command besides 0.
inline constexpr int registry_no_command = 4;
inline constexpr int registry_no_system_folder = 5;
// save_root_keys: the enumeration of a root failed.
inline constexpr int registry_enumeration_failed = 3;

inline constexpr char recovery_map_name[] = "DR.MAP";

// `folder` is the staging folder's host path. 0, or one of the codes above.
int run_registry_command(const std::string& command, const std::string& folder,
                         bool directory_restored, bool certificates_restored);

// The next work file number (for tests that follow the numbering).
unsigned next_registry_work_number();

}  // namespace qr::sysstate
