#pragma once
// The library's state, one copy per process: the three open tables, the folder they lie in,
// and the enumeration state of each enumerating export. Every export holds the library's lock
// for its whole run, so the desktop program's user-interface thread and its totals thread
// never move each other's current row; an enumeration computes its rows in memory at its
// first call and hands them out one per call, each thread walking its own.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "selection/tree_table.h"

namespace qr::selection {

// Walks started before the tables were last opened or emptied are over: their rows are gone.
uint64_t table_generation();
void new_table_generation();

// One enumerating export's walk: the rows (record numbers) it returns, in order, and the
// tree table it was started on. It continues across calls until it runs out.
struct enumeration {
  bool active = false;
  uint64_t generation = 0;
  int table = 0;
  std::vector<uint32_t> rows;
  size_t at = 0;

  bool running() const { return active && generation == table_generation(); }
  void start(int which, std::vector<uint32_t> found) {
    active = true;
    generation = table_generation();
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

// Rows added call after call (the desktop program fills a folder's list one row at a time)
// are written under one hold of the table lock, as one large write: the lock the first
// addition takes stays held until a call of another kind comes, or until the additions pause
// for `idle` or have gone on for `longest`, when a helper thread releases it. Other handles
// (other processes of the user) wait that long at most, and see the rows once it is released.
class insert_batch {
 public:
  static constexpr std::chrono::milliseconds idle{20};
  static constexpr std::chrono::milliseconds longest{250};

  ~insert_batch();
  // Under the library's lock: holds the lock of `t` for the additions that follow.
  void hold(tree_table& t);
  // Under the library's lock: releases what the additions hold.
  void end();
  // A number for the present hold, different for every hold; 0 while none is held. While it
  // stays the same, nothing but additions has changed the table.
  uint64_t hold_serial() const { return table_ != nullptr ? serial_ : 0; }

 private:
  void run();
  void start_helper();

  tree_table* table_ = nullptr;
  uint64_t serial_ = 0;
  std::chrono::steady_clock::time_point since_, last_;
  // Behind a pointer so that a forked child can take a fresh one made before the fork: the
  // child may not allocate (a sanitizer's allocator is not safe there).
  std::unique_ptr<std::condition_variable_any> wake_ =
      std::make_unique<std::condition_variable_any>();
  std::unique_ptr<std::thread> helper_;
  bool stopping_ = false;

  friend void forget_helper_after_fork();
};

struct selection_state;

// The next row of a walk, made current and read; 0 at the end (the walk is then over).
uint32_t next_row(enumeration& e, tree_row& row);

struct selection_state {
  std::recursive_mutex mutex;
  bool opened = false;
  std::filesystem::path folder;
  tree_table backup;
  tree_table restore;
  tree_table temp;
  insert_batch batch;  // after the tables: it releases their lock before they close

  tree_table& tree(int table) { return table == 0 ? backup : restore; }
};

selection_state& state();
// Held by every export for its whole run; ends the additions' hold of a table lock first.
std::unique_lock<std::recursive_mutex> export_lock();
// The same for an addition, which keeps that hold.
std::unique_lock<std::recursive_mutex> insert_lock();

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
