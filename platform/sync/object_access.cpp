#include "platform/sync/object_access.h"

#include <atomic>

namespace qr::sync {
namespace {
std::atomic<int> group{-1};
}

void set_object_group(int gid) { group.store(gid < 0 ? -1 : gid); }
int object_group() { return group.load(); }

}  // namespace qr::sync
