#pragma once
// The system's three groups: users of the system, operators (who may hold the backup and
// restore privileges) and administrators (who control the service and anyone's jobs). Root
// belongs to all three. A group missing from the group database has no members.

#include "platform/security/identity.h"

namespace qr::sec {

inline constexpr const char* users_group = "quorkeeper";
inline constexpr const char* operators_group = "quorkeeper-operators";
inline constexpr const char* administrators_group = "quorkeeper-admins";

// The named group's id; false when the group database has no such group.
bool group_id(const char* name, uint32_t& gid);

// Whether the identity's primary or supplementary groups include the group `gid`.
bool has_group(const identity& who, uint32_t gid);

// Whether the identity's primary or supplementary groups include the named group.
bool is_member(const identity& who, const char* group_name);

bool is_user(const identity& who);
bool is_operator(const identity& who);
bool is_administrator(const identity& who);

}  // namespace qr::sec
