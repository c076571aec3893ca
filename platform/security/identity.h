#pragma once
// A caller's identity: what Windows carried in an access token. Here it is the
// caller's user and group ids and supplementary groups, as the service learns them from the
// caller's bus credentials.

#include <sys/types.h>

#include <cstdint>
#include <vector>

#include "platform/security/security_codes.h"

namespace qr::sec {

struct identity {
  uint32_t uid = 0;
  uint32_t gid = 0;
  std::vector<uint32_t> groups;  // supplementary groups
  bool operator==(const identity&) const = default;
};

// The identity of a user as the user database has it: the primary group and every group that
// lists the user. not_found when the user has no entry; then `out` carries the uid and the
// gid equal to it, with no supplementary groups.
result identity_of_user(uint32_t uid, identity& out);

// The calling thread's current effective identity.
identity current_identity();

}  // namespace qr::sec
