#pragma once
// The change times a backup gave files itself. Putting a file's access time back after reading
// it moves its change time, which is what tells a file rewritten with its write time put back:
// another name of the same file (a hard link) read meanwhile would take the backup's own
// put-back for a change. Only files of more than one name are noted, each by its latest one.

#include <cstdint>
#include <ctime>

#include "foundation/datetime.h"
#include "foundation/unistr.h"

namespace qr::engine {

// Notes the change time the file at `path` (a Windows path) has now, just after the backup
// put its access time back.
void note_own_change(const unistr& path);
// The same of the file open as `fd`.
void note_own_change(int fd);

// Puts the access time of the file at `path` (a Windows path) back to `accessed`, and notes
// the change time that gave it.
void put_back_access_time(const unistr& path, const datetime& accessed);

// Whether `changed` is the change time the backup itself last gave the file (device, inode).
bool own_change(uint64_t device, uint64_t inode, const timespec& changed);

}  // namespace qr::engine
