#pragma once
// The cursors of the listing functions. Each caller context (one per client of the service)
// has a set of its own, so that two clients listing at once never continue each other's
// listing. A cursor is closed at first, opened by the first call, moved on by each later call
// and closed again at its end.

#include <functional>
#include <string>
#include <string_view>

#include "catalog/catalog_table.h"
#include "catalog/table_query.h"

namespace qr::planner {

// A further test of a row, in C++, for what a filter cannot say safely (a caller's text).
using row_test = std::function<bool(const catalog::catalog_table&)>;

class cursor {
 public:
  // Opens the cursor over `t` with `filter` and `sort` on its first row, or moves it on; rows
  // `accept` refuses are passed over. code::done on a row; code::end at the end (the cursor
  // closes, so the next call starts at the top again); code::query_not_made or
  // code::query_refused when the engine refuses (the cursor stays closed).
  int next(catalog::catalog_table& t, std::string_view filter, std::string_view sort,
           const row_test& accept = {});
  void close();
  bool is_open() const { return open_; }

 private:
  catalog::table_query query_;
  bool open_ = false;
};

struct listing_cursors {
  cursor queue, missed, queued, next_queued;
  cursor log_names, log_runs, log_ids;
  // The schedule the log listing of names returned last (the type is 0 while it is closed).
  std::string last_log_name = " ";
  int last_log_type = 0;

  void close_all();
};

}  // namespace qr::planner
