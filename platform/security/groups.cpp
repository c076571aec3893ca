/*
 * Answers membership questions by resolving a group name to its gid and looking for that among an
 * identity's primary and supplementary groups. The three role checks let uid 0 through before any
 * lookup.
 */
#include "platform/security/groups.h"

#include <grp.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace qr::sec {

bool group_id(const char* name, uint32_t& gid) {
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  int rc = 0;
  // ERANGE means the entry did not fit, so the buffer doubles, from 16384 to 32768 and on, until
  // it does.
  while ((rc = ::getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
    buffer.resize(buffer.size() * 2);
  if (rc != 0 || !found) return false;
  gid = uint32_t(entry.gr_gid);
  return true;
}

namespace {

bool root_or_member(const identity& who, const char* group_name) {
  return who.uid == 0 || is_member(who, group_name);
}

}  // namespace

bool has_group(const identity& who, uint32_t gid) {
  return who.gid == gid || std::find(who.groups.begin(), who.groups.end(), gid) != who.groups.end();
}

bool is_member(const identity& who, const char* group_name) {
  uint32_t gid = 0;
  return group_name && group_id(group_name, gid) && has_group(who, gid);
}

bool is_user(const identity& who) { return root_or_member(who, users_group); }
bool is_operator(const identity& who) { return root_or_member(who, operators_group); }
bool is_administrator(const identity& who) { return root_or_member(who, administrators_group); }

}  // namespace qr::sec
