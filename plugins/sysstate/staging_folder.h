#pragma once
// The staging folder: "System" in the current directory, which the engine's host keeps on
// its home folder. One spelling everywhere, so the bind, the drivers and the engine's
// clean-up name one folder on a file system that tells case apart. The files staged in it hold
// copies of system databases and hives, so it is one of the service's own folders, which no
// member of the system's group may write (0755, the service's user: root on an installed
// system, which makes it at install and at each start). One that is a link, belongs to another
// user or may be written by others is never used: a member's link in its place would have the
// service delete, or write its copies, wherever the link points. Each staged file is readable by
// its owner only (0600). Inside, every step goes through the folder's descriptor.

#include <string>
#include <vector>

namespace qr::sysstate {

// The host path of the staging folder.
std::string staging_folder();
// Creates it (mode 0755) when it is missing and the calling thread acts as the service itself:
// a job thread that holds a user's identity makes nothing of the service's.
void create_staging_folder();
// Opens it for the staging work: a folder of the service's own user that only its owner may
// write, reached with no link, and which the calling thread may write (a job of a user other
// than the service's may not). A descriptor, or -1 with why (naming the folder) in `problem`.
int open_staging_folder(std::string& problem);
// Deletes every file of the opened folder; subfolders stay.
void empty_staging_folder(int folder);
// The same on the folder opened anew; nothing when it may not be used.
void empty_staging_folder();
// The names of its entries other than "." and "..", sorted.
std::vector<std::string> staged_names(int folder);
std::vector<std::string> staged_names();

}  // namespace qr::sysstate
