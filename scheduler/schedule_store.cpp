/*
 * Opens and closes the scheduler's two tables and gives the schedule operations their shared ways
 * to select, delete and compare rows. A selection runs its query to the end and hands back record
 * numbers, so rows are visited and changed only after the query is freed. A deletion selects,
 * marks the rows and flags the pack marker in one stretch under the table's lock. The single store
 * owns tables and cursors, and store_hold couples its recursive lock with the deferral of requests
 * to the scheduler's threads.
 */
#include "scheduler/schedule_store.h"

#include <algorithm>

#include "catalog/column_text.h"
#include "catalog/locked_write.h"
#include "foundation/job_key.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/expression.h"
#include "scheduler/job_id.h"
#include "scheduler/planner_codes.h"
#include "scheduler/scheduler_hooks.h"

namespace qr::planner {

store_hold::store_hold() {
  schedule_store::instance().lock().lock();
  begin_deferred_requests();
}

// The lock is released before the deferral ends, because the outermost end runs the hooks and they
// must not run while this thread holds the tables. In a nested hold the depth stays above 0, so
// nothing runs there.
store_hold::~store_hold() {
  schedule_store::instance().lock().unlock();
  end_deferred_requests();
}

schedule_store& schedule_store::instance() {
  static schedule_store store;
  return store;
}

// Called before the tables are closed, so that no query outlives the table it was made on.
void schedule_store::free_cursors() {
  for (auto& [caller, set] : cursors_) set.close_all();
  cursors_.clear();
  generic_query_.free();
  missed_set_.free();
}

int schedule_store::open_table(catalog::catalog_table& t, const catalog::table_definition& def) {
  const std::filesystem::path path = folder_.file(def.file);
  int rc = t.open(path, def, code::open_failed, code::create_failed);
  if (rc == code::open_failed) {
    // An index that cannot be opened because a tag names a column the file lacks.
    const std::vector<std::string> names = catalog::catalog_table::column_names(path);
    // With no names to compare, or with every column present, the open failure stands as it is.
    if (!names.empty()) {
      for (const xbase::field_def& f : def.fields)
        if (std::find(names.begin(), names.end(), f.name) == names.end())
          return code::column_missing;
    }
    return rc;
  }
  if (rc != code::success) return rc;
  // A table may open and still lack a column; it is closed again so that a refused table is not
  // left usable.
  for (size_t c = 0; c < def.fields.size(); ++c) {
    if (!t.has_column(int(c))) {
      t.close();
      return code::column_missing;
    }
  }
  return code::success;
}

int schedule_store::open(std::string_view folder, bool with_log) {
  free_cursors();
  schedule_.close();
  // Without with_log the log table is left just as it was, open or closed.
  if (with_log) logs_.close();
  if (!folder_.set(folder)) return code::open_failed;
  sort_column = 0;
  sort_ascending = 1;
  const int rc = open_table(schedule_, catalog::schedule_table());
  if (rc != code::success || !with_log) return rc;
  return open_table(logs_, catalog::schedule_log_table());
}

int schedule_store::close() {
  free_cursors();
  // Both tables are closed before either result is looked at, so a failure of the first does not
  // keep the second open.
  const int schedule_rc = schedule_.close();
  const int logs_rc = logs_.close();
  return schedule_rc == xbase::code::success && logs_rc == xbase::code::success
             ? code::done
             : code::close_failed;
}

int select_rows(catalog::catalog_table& t, std::string_view filter, std::string_view sort,
                const row_test& accept, std::vector<uint32_t>& rows) {
  rows.clear();
  catalog::table_query query;
  const int made = query.make(t, filter, sort);
  if (made != code::success) return made;
  int rc = query.top();
  for (; rc == xbase::code::success; rc = query.skip())
    if (!accept || accept(t)) rows.push_back(t.data().recno());
  query.free();
  // Only eof is a complete walk. After any other code `rows` may hold part of the selection and
  // must not be used.
  if (rc != xbase::code::eof) return code::query_not_made;
  return rows.empty() ? code::failed : code::done;
}

std::string key_filter(std::string_view key) {
  // The form is checked before the key is quoted into the expression, so no other text reaches the
  // engine.
  if (!is_job_key(key, job_key_form::made)) return {};
  return ".NOT.DELETED().AND.REC_ID = " + xbase::quote_literal(key);
}

// `rec_id` and `flag` are column numbers of `t`, not values. An existing marker becomes the
// current row, so callers cannot count on their own row afterwards.
int mark_pack_needed(catalog::catalog_table& t, int rec_id, int flag) {
  std::vector<uint32_t> marker;
  const std::string filter = "REC_ID = " + xbase::quote_literal(key_pack_marker);
  const int found = select_rows(t, filter, {}, {}, marker);
  if (found == code::done) {
    if (t.data().go(marker.front()) != xbase::code::success) return code::failed;
    return catalog::change_row(t, [&](catalog::catalog_table& row) {
      return row.set_integer(flag, 1) == xbase::code::success ? code::success : code::failed;
    });
  }
  // code::failed means here that there is no marker yet, the one case for appending; a query error
  // is passed on, since a marker might exist.
  if (found != code::failed) return found;
  return catalog::append_row(t, [&](catalog::catalog_table& row) {
    return row.set_text(rec_id, key_pack_marker) == xbase::code::success &&
                   row.set_integer(flag, 1) == xbase::code::success
               ? code::success
               : code::failed;
  });
}

int delete_matching(catalog::catalog_table& t, std::string_view filter, const row_test& accept,
                    int rec_id, int flag) {
  const int rc = catalog::under_lock(t, [&] {
    std::vector<uint32_t> rows;
    const int found = select_rows(t, filter, {}, accept, rows);
    if (found != code::done) return found;
    for (uint32_t r : rows)
      if (t.data().go(r) != xbase::code::success || t.data().delete_row() != xbase::code::success)
        return code::failed;
    return mark_pack_needed(t, rec_id, flag);
  });
  return rc == code::success ? code::done : rc;
}

namespace {

size_t width_of(const catalog::catalog_table& t, int column) {
  // A column the open file lacks has a negative number, which must not reach field(); its width
  // counts as 0.
  return t.column(column) >= 0 ? t.data().layout().field(t.column(column)).length : 0;
}

}  // namespace

int set_fitted_text(catalog::catalog_table& t, int column, std::string_view text) {
  return t.set_text(column, catalog::fit_column(text, width_of(t, column)));
}

bool column_is(const catalog::catalog_table& t, int column, std::string_view text) {
  std::string stored;
  if (t.text(column, stored) != xbase::code::success) return false;
  // Both sides are cut and trimmed alike. In a column 8 wide "Nightly run" is stored as "Nightly "
  // and both sides become "Nightly"; texts that differ only beyond the width therefore count as
  // equal.
  return catalog::trim_trailing_blanks(stored) ==
         catalog::trim_trailing_blanks(catalog::fit_column(text, width_of(t, column)));
}

}  // namespace qr::planner
