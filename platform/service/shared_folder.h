#pragma once
// Preparing the program folder the service and the desktop programs share, as its layout says
// (platform/fs/program_folder_layout.h), and telling a caller what keeps it out.

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "platform/fs/program_folder_layout.h"
#include "platform/service/folder_takeover.h"

namespace qr::service {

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
