#pragma once
// Whether a program runs on the installed system. The program folder it uses decides
// (platform/fs/special_folders.h), never which groups the machine has: the installed system's
// folder belongs to root and to the users' group (`QrHost -Service` gives it to them, and
// nobody else can), while a development build's or a test's folder is its own user's, also on
// a machine where the system is installed and its service runs. The folder's modes are not
// part of the decision: they are the service's to put right, and may change between releases.
//
// On the installed system the service alone makes the shared folders and puts their owners
// and modes right; elsewhere a program makes what it needs as its own user.

#include <string>

#include "platform/security/groups.h"

namespace qr::sec {

// Whether `program_folder` (a host path) is the installed system's: a folder (a link to one
// counts as it) owned by root whose group is `group` (the users' group; tests name another).
bool installed_system(const std::string& program_folder, const char* group = users_group);

// The same for the program folder the running program uses.
bool installed_system();

}  // namespace qr::sec
