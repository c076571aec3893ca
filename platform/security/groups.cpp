#include "platform/security/groups.h"

#include <grp.h>

#include <algorithm>
#include <vector>

namespace qr::sec {
namespace {

bool group_id(const char* name, gid_t& gid) {
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (::getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return false;
  gid = entry.gr_gid;
  return true;
}

bool root_or_member(const identity& who, const char* group_name) {
  return who.uid == 0 || is_member(who, group_name);
}

}  // namespace

bool find_group(const char* group_name, uint32_t& gid) {
  gid_t found = 0;
  if (!group_name || !group_id(group_name, found)) return false;
  gid = uint32_t(found);
  return true;
}

bool is_member(const identity& who, const char* group_name) {
  gid_t gid = 0;
  if (!group_name || !group_id(group_name, gid)) return false;
  return who.gid == uint32_t(gid) ||
         std::find(who.groups.begin(), who.groups.end(), uint32_t(gid)) != who.groups.end();
}

bool is_user(const identity& who) { return root_or_member(who, users_group); }
bool is_operator(const identity& who) { return root_or_member(who, operators_group); }
bool is_administrator(const identity& who) { return root_or_member(who, administrators_group); }

}  // namespace qr::sec
