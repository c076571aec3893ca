#pragma once
// The lock that keeps one emulated device to one command at a time, across threads and
// processes: a write lock on "<folder>/lock" held by an open file description, so two
// handles in one process exclude each other as two processes do. A process that dies while
// it holds the lock loses it with its descriptors.

#include <string>

namespace qr::scsi {

class folder_lock {
 public:
  // Waits until the folder's lock is had; held() tells whether that worked (the folder may
  // be missing or read-only).
  explicit folder_lock(const std::string& folder);
  ~folder_lock();
  folder_lock(const folder_lock&) = delete;
  folder_lock& operator=(const folder_lock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace qr::scsi
