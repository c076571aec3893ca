#pragma once
// Opening an entry of an open folder to read it once, as a backup reads each file it stores:
// by its name in the folder (no link is followed at it), never waiting (a named pipe put
// there meanwhile gives no data rather than holding the reader), and without moving the
// file's access time where the caller may ask that (the file's owner, or a caller with
// CAP_FOWNER): reading then leaves nothing to put back. Where the kernel refuses that for
// this file, it is opened all the same and reading may move its access time (and the one
// who could not ask this could not have put the time back either).

namespace qr::fs {

// The descriptor, or -1 with errno.
int open_entry_for_reading(int folder, const char* name);

}  // namespace qr::fs
