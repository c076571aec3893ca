#include "platform/sync/object_access.h"

#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace qr::sync {
namespace {
std::atomic<int> shared_group{-1};

bool group_id(const char* name, gid_t& gid) {
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  if (!name || ::getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return false;
  gid = entry.gr_gid;
  return true;
}

// Only root may give a file to a group it is not in (fchown would refuse).
bool may_give_to(gid_t gid) {
  if (::geteuid() == 0 || ::getegid() == gid) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}
}  // namespace

void set_object_group(int gid) { shared_group.store(gid < 0 ? -1 : gid); }
int object_group() { return shared_group.load(); }

bool share_objects_with(const char* group_name) {
  gid_t gid = 0;
  if (!group_id(group_name, gid) || !may_give_to(gid)) return false;
  set_object_group(int(gid));
  return true;
}

}  // namespace qr::sync
