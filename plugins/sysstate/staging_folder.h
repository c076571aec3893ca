#pragma once
// The staging folder: "System" in the current directory, which the engine's host keeps on
// its home folder. One spelling everywhere, so the bind, the drivers and the engine's
// clean-up name one folder on a file system that tells case apart. It holds copies of system
// databases and hives, so it is made readable by its owner only, and so is every file staged
// in it.

#include <string>
#include <vector>

namespace qr::sysstate {

// The host path of the staging folder.
std::string staging_folder();
// Creates it (mode 0700); an existing folder is kept and narrowed to 0700.
void create_staging_folder();
// Deletes every file of it; subfolders stay.
void empty_staging_folder();
// The names of its entries other than "." and "..", sorted.
std::vector<std::string> staged_names();

}  // namespace qr::sysstate
