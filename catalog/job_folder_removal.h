#pragma once
// Removing a job's folder from the program database folder, where the group of the system's
// users may write: someone could put a symbolic link in place of a job folder, or of a file in
// it, to have a delete remove files elsewhere. So the folder is opened without following a
// link, only the regular files directly in it are removed (through the opened folder, never by
// a path that a link could redirect), and then the folder itself when that left it empty.
// Names beginning with "." stay, as they always did.

#include <string_view>

#include "catalog/database_folder.h"

namespace qr::catalog {

// False, with nothing removed, when the job's folder cannot be opened as a folder (missing, a
// link, or a key that names no job folder); true otherwise, whatever single removals failed.
bool remove_job_folder(const database_folder& db, std::string_view key);

// Whether the job's folder can be opened as a folder (as remove_job_folder needs).
bool job_folder_opens(const database_folder& db, std::string_view key);

// Removes the regular files of the job's folder (as above) and leaves the empty folder.
bool empty_job_folder(const database_folder& db, std::string_view key);

}  // namespace qr::catalog
