#pragma once
// Locks on whole files, held by an open file description (Linux "OFD" locks). Unlike
// classic record locks they belong to the description, not the process, so two handles of one
// process exclude each other as two processes do, and closing another descriptor of the same
// file does not drop them. They are advisory: readers that take no lock are not held up.
//
// A write lock excludes every other lock; read locks exclude only write locks, so any number of
// readers hold one at once. A read lock needs no more than read access to the file.

namespace qr::xbase {

// A wait without end.
inline constexpr int wait_forever = -1;

enum class lock_kind { write, read };

// Takes the lock of `kind` on the whole file of `fd` (opened for writing, for a write lock).
// `timeout_ms` 0 tries once; a positive value keeps trying that long. code::success,
// code::locked when another description holds a lock in the way past the wait, code::err_lock
// when the system refuses.
int lock_whole_file(int fd, int timeout_ms, lock_kind kind = lock_kind::write);
// code::success or code::err_lock.
int unlock_whole_file(int fd);

}  // namespace qr::xbase
