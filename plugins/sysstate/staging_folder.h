#pragma once
// The staging folder: "System" in the current directory, which the engine's host keeps on
// its home folder. One spelling everywhere, so the bind, the drivers and the engine's
// clean-up name one folder on a file system that tells case apart. Like the program's other
// shared folders it is open to the system's group (2770), since jobs run as their users; the
// files staged in it hold copies of system databases and hives, so each is made readable by its
// owner only (0600).

#include <string>
#include <vector>

namespace qr::sysstate {

// The host path of the staging folder.
std::string staging_folder();
// Creates it (mode 2770); an existing folder is kept.
void create_staging_folder();
// Deletes every file of it; subfolders stay.
void empty_staging_folder();
// The names of its entries other than "." and "..", sorted.
std::vector<std::string> staged_names();

}  // namespace qr::sysstate
