#pragma once
// Files a program acts on of its own accord, without a user naming them: its configuration,
// which decides what it does (where it writes a trace, which devices it knows), and its own
// trace. Whoever can write such a file steers the program, so one is taken only when the
// program may trust it: when it is the program's own user's or root's, and nobody else could
// have put it in place or changed it. A service running as root therefore takes only root's
// files, wherever they lie and whatever its working folder: a member of the system's group
// may make names in the shared program folder, but cannot make a file of root's there.
//
// Both open as guarded_open.h does (no symbolic link at any step, never blocking, the kind and
// owner checked through the descriptor), from an absolute host path: a relative one is refused
// (`failed`, EINVAL), so nothing here depends on the current folder.

#include <string>

#include "platform/fs/guarded_open.h"

namespace qr::fs {

// Opens a configuration file for reading: a regular file of one name (a hard link would make
// another user's file, or root's file of another purpose, this one), written by its owner
// alone, whose owner is root or the process's effective user (for root: root alone). A
// descriptor, or -1 with why (`missing` when it does not exist).
int open_configuration_file(const std::string& host_path, guard_result& why);

// Opens the program's own trace for appending (O_WRONLY | O_APPEND; O_CREAT when `create`, the
// new file 0644 less the umask): a regular file of one name of the process's effective user.
// For root the file must also be written by root alone and lie in a folder of root's that
// root alone writes, so that no other user makes a name where root's trace goes. A descriptor,
// or -1 with why.
int open_trace_file(const std::string& host_path, bool create, guard_result& why);

}  // namespace qr::fs
