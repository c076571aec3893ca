#pragma once
// Where a process's writers lock its tables when other users may open them.
//
// A read lock needs no more than read access, so any user who may read a table could hold
// its whole-table lock against a writer that waits for it. A process whose tables others may
// read (the service: its tables are its group's to read) therefore names a folder only it can
// enter: its writers then lock a file of their own there for each table, keyed by the table's
// data file (its device and inode), and never wait on a lock in the table's own files.
// Writers of the same folder (every root process of one program folder) still exclude each
// other; readers can no longer hold a writer up, nor keep it from a table. A process that
// names no folder locks the tables themselves, as any program of one user does.

#include "platform/xbase/file_io.h"

namespace qr::xbase {

// Takes `folder` (a descriptor of a folder that only this process's user may enter) as the
// place of this process's writer locks from now on; an invalid one goes back to locking the
// tables themselves. Set once, before any table is written.
void keep_writer_locks_in(file_descriptor folder);

// The lock file of the table whose data file is `data_fd`, made when missing (the owner's
// 0600, never through a link); invalid when no folder was named or it cannot be made.
file_descriptor open_writer_lock(int data_fd);

// Whether writers of this process lock files of their own rather than the tables.
bool writer_locks_kept_apart();

}  // namespace qr::xbase
