#pragma once
// The service's locks on its tables, kept where only root can reach them.
//
// The catalogue's and the scheduler's tables are the group's to read, and a read lock needs
// no more than that: locks taken on the tables themselves could be held by any member against
// the service's writers, stalling every job. So the service's writers lock files of their own
// in the program folder's "locks" (root's 0700; platform/xbase/writer_lock.h). At start no
// writer runs: what earlier runs left there is removed, so that nobody who once reached the
// folder keeps a lock file the service uses.

#include <string>

namespace qr::host {

// Makes or takes "<home>/locks", empties it and keeps the service's table locks there, when
// the service runs as root (one run by a user locks the tables in place, as that user's
// programs do). False, with the reason in `message`, when the folder cannot be had as root's
// own (the tables are then locked in place).
bool keep_table_writer_locks(const std::string& home, std::string& message);

}  // namespace qr::host
