#pragma once
// A run of index reads made under the table's lock when the lock can be had at once.
//
// A reader without the lock checks the index file before every lookup (its size, its header
// and the table's row count), since another process may be changing or rebuilding the index
// between two lookups: three system calls for each row a walk steps over. Every writer changes
// the table and its index only under the whole-table lock, and a rebuild is made under it too,
// so while this handle holds the lock the check the lock makes as it is taken (the header's
// version, the row count, the tags) stands for the whole run.
//
// The lock is tried once, never waited for: when a writer holds it (a backup recording into
// the set), or the handle may not write, the run goes on without it, checking each lookup as
// before. A handle that holds the lock already keeps it; the hold releases only what it took.

#include "catalog/catalog_table.h"

namespace qr::catalog {

class read_hold {
 public:
  explicit read_hold(catalog_table& t);
  ~read_hold();
  read_hold(const read_hold&) = delete;
  read_hold& operator=(const read_hold&) = delete;

  // Whether this hold took the lock.
  bool took() const { return took_; }

 private:
  catalog_table& table_;
  bool took_ = false;
};

}  // namespace qr::catalog
