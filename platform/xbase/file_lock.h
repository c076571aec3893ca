#pragma once
// Write locks on whole files, held by an open file description (Linux "OFD" locks). Unlike
// classic record locks they belong to the description, not the process, so two handles of one
// process exclude each other as two processes do, and closing another descriptor of the same
// file does not drop them. They are advisory: readers that take no lock are not held up.

namespace qr::xbase {

// A wait without end.
inline constexpr int wait_forever = -1;

// Takes the write lock on the whole file of `fd` (opened for writing). `timeout_ms` 0 tries
// once; a positive value keeps trying that long. code::success, code::locked when another
// description holds it past the wait, code::err_lock when the system refuses.
int lock_whole_file(int fd, int timeout_ms);
// code::success or code::err_lock.
int unlock_whole_file(int fd);

}  // namespace qr::xbase
