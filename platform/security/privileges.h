#pragma once
// Windows's backup and restore privileges as capabilities of one thread:
// backing up reads every file (CAP_DAC_READ_SEARCH); restoring writes every file and sets its
// owner (CAP_DAC_OVERRIDE, CAP_CHOWN, CAP_FOWNER). Only operators are entitled to them, and
// only a thread whose permitted set still holds them (a service running as root, also while
// it holds a user's identity) can raise them.
//
// Every change here is made with the raw capget/capset system calls on the calling thread
// alone: the service's other threads, and the threads it starts later (which inherit the
// capabilities of the thread that starts them), keep theirs.

#include <cstdint>

#include "platform/security/identity.h"

namespace qr::sec {

enum class privilege { backup, restore };

// Raises the privilege's capabilities in the calling thread's effective set. not_entitled when
// `who` is not an operator, not_permitted when the thread's permitted set lacks them.
result keep_privilege(const identity& who, privilege p);
// Lowers both privileges' capabilities on the calling thread.
result drop_privileges();

// The calling thread's effective capabilities when the object is made. A hold of a privilege
// ends by putting them back: a thread that had the capabilities before (the service's own
// threads, running as root) keeps them, one that lacked them loses them again.
class effective_capabilities {
 public:
  effective_capabilities();
  // Puts the set back on the calling thread (the one that made the object).
  result restore() const;
  // Two snapshots are equal when they hold the same set (and both could be read).
  bool operator==(const effective_capabilities&) const = default;
  // Whether the set was read and is empty (nothing to put back where the kernel cleared it).
  bool none() const { return taken_ && bits_[0] == 0 && bits_[1] == 0; }

 private:
  uint32_t bits_[2] = {0, 0};
  bool taken_ = false;
};

}  // namespace qr::sec
