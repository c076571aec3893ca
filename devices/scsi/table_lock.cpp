/*
 * Turns a bounded wait for a shared table's lock into yes or no, reporting a timeout on the
 * standard error.
 */
#include "devices/scsi/table_lock.h"

#include <cstdio>

#include "platform/sync/wait.h"

namespace qr {

bool take_table_lock(sync::mutex& lock, const char* lock_name, const char* table,
                     uint32_t patience_ms) {
  const uint32_t waited = sync::wait_one(lock, patience_ms);
  // An abandoned mutex still passes to the waiter: its last holder ended without releasing it.
  if (waited == sync::wait_object_0 || waited == sync::wait_abandoned_0) return true;
  if (waited == sync::wait_timeout) {
    std::fprintf(stderr,
                 "The lock \"%s\" of the %s was not free after %u s: the %s is not used this "
                 "time.\n",
                 lock_name, table, unsigned(patience_ms / 1000), table);
  }
  return false;
}

}  // namespace qr
