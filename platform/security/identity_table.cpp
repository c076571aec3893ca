/*
 * Keeps identities in one process-wide map from handle to copy. Each function holds the table's
 * mutex throughout, and lookups copy the entry out, so a later release cannot disturb what a
 * caller holds.
 */
#include "platform/security/identity_table.h"

#include <map>
#include <mutex>

namespace qr::sec {
namespace {

struct table {
  std::mutex lock;
  std::map<uint32_t, identity> entries;
  uint32_t last = 0;
};

table& the_table() {
  static table t;
  return t;
}

}  // namespace

uint32_t add_identity(const identity& who) {
  table& t = the_table();
  std::lock_guard hold(t.lock);
  do {
    ++t.last;
  } while (t.last == 0 || t.entries.count(t.last));
  t.entries.emplace(t.last, who);
  return t.last;
}

result find_identity(uint32_t handle, identity& out) {
  table& t = the_table();
  std::lock_guard hold(t.lock);
  const auto it = t.entries.find(handle);
  if (it == t.entries.end()) return result::not_found;
  out = it->second;
  return result::ok;
}

result release_identity(uint32_t handle) {
  table& t = the_table();
  std::lock_guard hold(t.lock);
  return t.entries.erase(handle) ? result::ok : result::not_found;
}

}  // namespace qr::sec
