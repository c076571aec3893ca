#pragma once
// Where a file chooser of the desktop opens when it has no folder of its own to show: the
// user's home, where the user's files are. The program folder is the service's, shared by all
// the system's users and holding its tables and logs, which are of no use to pick from; it
// stands in only when the user has no home folder.

#include <string>

namespace qr::desktop {

// The user's home when it is a folder, else `fallback`.
std::string chooser_folder(const std::string& fallback);

}  // namespace qr::desktop
