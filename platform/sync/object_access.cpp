#include "platform/sync/object_access.h"

#include <unistd.h>

#include <atomic>

#include "platform/security/groups.h"

namespace qr::sync {
namespace {
std::atomic<int> shared_group{-1};

// Only root may give a file to a group it is not in (fchown would refuse).
bool may_give_to(uint32_t gid) {
  return ::geteuid() == 0 || sec::has_group(sec::current_identity(), gid);
}
}  // namespace

void set_object_group(int gid) { shared_group.store(gid < 0 ? -1 : gid); }
int object_group() { return shared_group.load(); }

bool share_objects_with(const char* group_name) {
  uint32_t gid = 0;
  if (!group_name || !sec::group_id(group_name, gid) || !may_give_to(gid)) return false;
  set_object_group(int(gid));
  return true;
}

}  // namespace qr::sync
