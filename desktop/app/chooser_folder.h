#pragma once
// Where a file chooser of the desktop opens. A job chooser opens in the shared folder its jobs
// are saved in; until the service (or a first save) has made it, in the user's home, where the
// user's files are. Never in the program folder: it is the service's, shared by all the
// system's users and holding its tables and logs, which are of no use to pick from (and a
// chooser given a missing folder shows the process's working folder, the program folder).

#include <string>

#include "desktop/app/shared_folders.h"

namespace qr::desktop {

// The user's home when it is a folder, else `fallback`.
std::string chooser_folder(const std::string& fallback);

// Where a chooser of saved jobs opens: the shared `folder` of `program_folder` when it is a
// folder, else the user's home, else the file system's root.
std::string job_chooser_folder(const std::string& program_folder, shared_folder folder);

}  // namespace qr::desktop
