#pragma once
// The folder of the job logs: shared by every user of the system (members may write it), so
// it is opened as guarded_open.h opens such places, and every file of a log is made and used
// through its descriptor, never again by a name another user could have changed.

#include <string>

#include "foundation/unistr.h"

namespace qr {

// Opens the folder that holds `log_path` (a Windows path or one with a root macro), making it
// and the folders above it first when they are missing (0777 less the umask, as the log's
// folders always were). A folder descriptor, or -1 with `refusal` naming the folder and
// why it was not used.
int open_log_folder(const unistr& log_path, std::string& refusal);

// Opens the file `log_path` in `folder` (the descriptor open_log_folder gave for it) as
// guarded_openat does a regular file (no link, never a named pipe), with open(2)'s `flags`;
// new files get 0644 less the umask. -1 with `refusal` naming the file and why.
int open_in_log_folder(int folder, const unistr& log_path, int flags, std::string& refusal);

}  // namespace qr
