#pragma once
// The lock that keeps one emulated device to one command at a time, across threads and
// processes: a write lock on "lock" in the device's folder held by an open file description,
// so two handles in one process exclude each other as two processes do. A process that dies
// while it holds the lock loses it with its descriptors.
//
// The lock file is the folder owner's alone (0600): no other user can open it, so none can hold
// the lock and stall the service's commands. The wait is bounded all the same (a descriptor
// opened while an older layout left the file open to others outlives its mode): past it the
// command is not sent, and the error names the lock.

#include <string>

#include "platform/scsi/device_folder.h"

namespace qr::scsi {

class folder_lock {
 public:
  // Waits until the folder's lock is had, at most a bounded time; held() tells whether that
  // worked (the folder may be unusable, or read-only, or the lock held too long).
  explicit folder_lock(const device_folder& folder);
  ~folder_lock();
  folder_lock(const folder_lock&) = delete;
  folder_lock& operator=(const folder_lock&) = delete;

  bool held() const { return fd_ >= 0; }
  // Why the lock is not held, naming it ("" when it is).
  const std::string& failure() const { return failure_; }

 private:
  int fd_ = -1;
  std::string failure_;
};

}  // namespace qr::scsi
