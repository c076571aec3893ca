#pragma once
// The backup and restore privileges of the original platform as capabilities of one thread:
// backing up reads every file (CAP_DAC_READ_SEARCH); restoring writes every file and sets its
// owner (CAP_DAC_OVERRIDE, CAP_CHOWN, CAP_FOWNER). Only operators are entitled to them, and
// only a thread whose permitted set still holds them (a service running as root, also while
// it holds a user's identity) can raise them.

#include "platform/security/identity.h"

namespace qr::sec {

enum class privilege { backup, restore };

// Raises the privilege's capabilities in the calling thread's effective set. not_entitled when
// `who` is not an operator, not_permitted when the thread's permitted set lacks them.
result keep_privilege(const identity& who, privilege p);
// Lowers both privileges' capabilities on the calling thread.
result drop_privileges();

}  // namespace qr::sec
