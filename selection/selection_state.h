#pragma once
// The library's state, one copy per process: the three open tables, the folder they lie in,
// and the enumeration state of each enumerating export. Every export holds the library's lock
// for its whole run, so the desktop program's user-interface thread and its totals thread
// never move each other's current row; an enumeration computes its rows in memory at its
// first call and hands them out one per call.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <utility>
#include <vector>

#include "selection/tree_table.h"

namespace qr::selection {

// One enumerating export's walk: the rows (record numbers) it returns, in order, and the
// tree table it was started on. It continues across calls until it runs out.
struct enumeration {
  bool active = false;
  int table = 0;
  std::vector<uint32_t> rows;
  size_t at = 0;

  void start(int which, std::vector<uint32_t> found) {
    active = true;
    table = which;
    rows = std::move(found);
    at = 0;
  }
  // The next row, or 0 when the walk is over (then it is reset).
  uint32_t next() {
    if (at < rows.size()) return rows[at++];
    *this = enumeration();
    return 0;
  }
};

struct selection_state {
  std::recursive_mutex mutex;
  bool opened = false;
  std::filesystem::path folder;
  tree_table backup;
  tree_table restore;
  tree_table temp;

  tree_table& tree(int table) { return table == 0 ? backup : restore; }
};

selection_state& state();
// Held by every export for its whole run.
std::unique_lock<std::recursive_mutex> export_lock();

// The table lock for a group of writes: taken unless the handle holds it already, released
// by release() (or at the end of the scope) only when this scope took it.
class write_lock {
 public:
  explicit write_lock(tree_table& t);
  ~write_lock() { release(); }
  write_lock(const write_lock&) = delete;
  write_lock& operator=(const write_lock&) = delete;
  bool held() const { return ok_; }
  // code::success or code::unlock_failed.
  int release();

 private:
  tree_table& t_;
  bool took_ = false;
  bool ok_ = false;
};

using column_values = std::initializer_list<std::pair<int, int64_t>>;
// Writes the columns of the row under the table lock: code::success or code::unlock_failed.
int update_row(tree_table& t, uint32_t recno, column_values values);
// The same for every row of a list, under one lock.
int update_rows(tree_table& t, const std::vector<uint32_t>& rows, column_values values);

}  // namespace qr::selection
