#pragma once
// The service's table of caller identities. A record that crosses the control interface
// carries a 32-bit handle where Windows carried an access token (`ljobid`); the table
// keeps what the handle stands for until it is released.
//
// Handles are never 0 and are not given out again while the process runs (they count up), so
// a stale handle finds nothing instead of somebody else's identity. Any thread may call.

#include <cstdint>

#include "platform/security/identity.h"

namespace qr::sec {

// Keeps a copy of the identity and returns its handle.
uint32_t add_identity(const identity& who);
// The identity of a handle; not_found for 0, an unknown or a released handle.
result find_identity(uint32_t handle, identity& out);
// Forgets a handle; not_found when it was not held.
result release_identity(uint32_t handle);

}  // namespace qr::sec
