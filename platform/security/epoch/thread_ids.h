#pragma once
// What the identity code knows of each thread's ids (thread_identity.h): the ids the kernel
// holds for it now, the user it acts for and the identities it took, innermost last. Like the
// epoch numbers it lives in the one shared library of the process, so that an identity taken
// through the engine's copy of the identity code is the one the catalogue's copy gives back,
// and a scope of one copy nests in a scope of another.

#include <cstdint>
#include <vector>

#include "platform/security/privileges.h"
#include "platform/security/thread_scheduling.h"

namespace qr::sec {

// A thread's effective (and so file-system) user and group ids and its groups, sorted.
struct held_ids {
  uint32_t uid = 0;
  uint32_t gid = 0;
  std::vector<uint32_t> groups;
  bool operator==(const held_ids&) const = default;
};

// One taken identity: whom the thread acts for, what the kernel held before, and the
// effective capabilities and scheduling the thread had then.
struct taken_ids {
  held_ids who;
  held_ids before;
  effective_capabilities capabilities;
  thread_scheduling scheduling;
};

struct thread_ids {
  bool known = false;  // false until the thread's ids are first read from the kernel
  // The service's ids: the thread's real and saved ids, which this code never changes, so
  // that no user it acts for may signal or trace the thread.
  uint32_t service_uid = 0;
  uint32_t service_gid = 0;
  held_ids first;  // as the thread started: the user its starter acted for, or the service
  held_ids now;    // as the kernel holds them now
  std::vector<taken_ids> taken;
};

// The calling thread's record.
[[gnu::visibility("default")]] thread_ids& this_thread_ids();

}  // namespace qr::sec
