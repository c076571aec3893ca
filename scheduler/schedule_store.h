#pragma once
// The scheduler's state in this process: the open schedule tables (SCHEDULE.DBF and
// SCHLOGS.DBF of the program database folder), the listing cursors of each caller context,
// the order of the schedule list, and the schedule change indicator.
//
// Every exported operation holds the store's lock for its whole run (operations may call one
// another, so it is recursive): the service's worker threads and the scheduler's threads then
// never share a table's current row. Writes additionally take the table's whole-table lock,
// which keeps the catalogue (in this and other processes) out while a row changes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_table.h"
#include "catalog/database_folder.h"
#include "catalog/table_definitions.h"
#include "scheduler/listing_cursors.h"

namespace qr::planner {

namespace sched = catalog::schedule;
namespace slog = catalog::schedule_log;

// The context of a caller whose listings stand apart from every other's; 0 is the context of
// callers that name none.
using caller_context = uint32_t;

class schedule_store {
 public:
  static schedule_store& instance();

  std::recursive_mutex& lock() { return lock_; }

  // Opens (creating when missing) SCHEDULE.DBF and, when `with_log`, SCHLOGS.DBF in the
  // folder given as a Windows path: code::success, code::open_failed, code::create_failed,
  // code::column_missing. Frees every cursor first. A table that fails is left closed.
  int open(std::string_view folder, bool with_log);
  // Frees every cursor and closes both tables: code::done or code::close_failed.
  int close();

  catalog::catalog_table& schedule() { return schedule_; }
  catalog::catalog_table& logs() { return logs_; }
  const catalog::database_folder& folder() const { return folder_; }

  listing_cursors& cursors(caller_context caller) { return cursors_[caller]; }
  // Forgets a caller's cursors (the client went away).
  void forget(caller_context caller) { cursors_.erase(caller); }
  catalog::table_query& generic_query() { return generic_query_; }
  catalog::table_query& missed_set() { return missed_set_; }

  // The order of the schedule list: column and direction of the last sort request.
  int sort_column = 0;
  int sort_ascending = 1;

 private:
  int open_table(catalog::catalog_table& t, const catalog::table_definition& def);
  void free_cursors();

  std::recursive_mutex lock_;
  catalog::database_folder folder_;
  catalog::catalog_table schedule_, logs_;
  std::map<caller_context, listing_cursors> cursors_;
  catalog::table_query generic_query_, missed_set_;
};

// Holds the store's lock for an operation. Requests to the scheduler's threads made while it
// is held (scheduler/scheduler_hooks.h) go out when the outermost hold of the thread ends, so
// that no thread waits for the scheduler while it holds the tables.
class store_hold {
 public:
  store_hold();
  ~store_hold();
  store_hold(const store_hold&) = delete;
  store_hold& operator=(const store_hold&) = delete;
};

// The live rows of `t` that `filter` (and `accept`, when given) select, as record numbers in
// the order of `sort`. code::done with at least one row; code::failed with none;
// code::query_not_made or code::query_refused when the engine refuses.
int select_rows(catalog::catalog_table& t, std::string_view filter, std::string_view sort,
                const row_test& accept, std::vector<uint32_t>& rows);

// The filter of the live rows whose REC_ID is `key`; empty for a key that is not a schedule
// key (which then names no row).
std::string key_filter(std::string_view key);

// With the table's lock held: finds the pack marker row (REC_ID "del_info"), appending it when
// missing, and sets its `flag` column to 1, telling the catalogue's packing that rows wait
// for it. code::success or a failure code.
int mark_pack_needed(catalog::catalog_table& t, int rec_id, int flag);

// Marks the live rows that `filter` and `accept` select deleted and sets the table's pack
// marker, all under the table's lock, so that only rows that match while it is held are
// touched. code::done; code::failed when no row matches (nothing is written);
// code::query_not_made / code::query_refused; the lock's codes.
int delete_matching(catalog::catalog_table& t, std::string_view filter, const row_test& accept,
                    int rec_id, int flag);

// Sets a text column of the current or new row to as much of `text` as fits its width without
// cutting a UTF-8 sequence (the form column_is compares with). The engine's code.
int set_fitted_text(catalog::catalog_table& t, int column, std::string_view text);

// Whether the current row's text column, trailing blanks cut, is `text` cut to the column's
// width (the comparison of the tables' "=" on texts).
bool column_is(const catalog::catalog_table& t, int column, std::string_view text);

}  // namespace qr::planner
