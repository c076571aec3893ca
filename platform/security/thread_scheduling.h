#pragma once
// A thread's scheduling as a user may change it: its nice value, its policy, its I/O priority
// and the CPUs it may run on. While a thread of the service acts for a user, the kernel may let
// that user change these on it (the thread's effective id is hers). What it was is taken with
// the identity and put back when the identity is given back, so that no user leaves a thread
// of the service starved (the idle policy or I/O class, the lowest priority) or pinned to one
// CPU for the work it then does for the service and for others.

#include <sched.h>

namespace qr::sec {

class thread_scheduling {
 public:
  // The calling thread's.
  static thread_scheduling now();
  // Puts back on the calling thread what differs from this (as far as the thread's rights
  // allow: the service's do).
  void restore() const;

 private:
  int nice_ = 0;
  int policy_ = SCHED_OTHER;
  int priority_ = 0;
  int io_priority_ = -1;  // -1: not known
  bool cpus_known_ = false;
  cpu_set_t cpus_{};
};

}  // namespace qr::sec
