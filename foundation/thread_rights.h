#pragma once
// What a thread reads and writes files with. Linux keeps user and group ids and capabilities
// per thread, and a thread starts with those of the thread that starts it: one that works for
// another thread is started again when that thread's rights changed since, never more nor less.

#include "platform/security/identity.h"
#include "platform/security/privileges.h"

namespace qr {

// The calling thread's rights when the object is made.
struct thread_rights {
  sec::identity who = sec::current_identity();
  sec::effective_capabilities capabilities;
  bool operator==(const thread_rights&) const = default;
};

}  // namespace qr
