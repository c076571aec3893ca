// The desktop program's queries over the backup sets of JobsTable.dbf: the listing of a
// filter and sort, look-ups of one set, the listings of logs and of distinct job scripts, and
// a few single columns. Nothing here writes a table.

#include "catalog/set_queries.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/column_text.h"
#include "catalog/export_support.h"
#include "catalog/job_record_fill.h"
#include "catalog/key_lookup.h"
#include "catalog/qrcatalog.h"
#include "catalog/table_definitions.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/expression.h"

namespace qr {
namespace catalog {

int job_computer_name(JobTables& jobs, std::string_view key, std::string& name) {
  table_query query;
  const int rc = find_key_row(query, jobs.desktop(), key);
  if (rc == code::no_row) return code::none;
  if (rc != code::row_found) return code::query_not_made;
  name = jobs.desktop().trimmed(jobs::comp_name);
  return code::done;
}

void copy_column(const catalog_table& t, int column, char* out) {
  if (out == nullptr) return;
  const std::string text = t.trimmed(column);
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
}

namespace {

constexpr std::string_view live = ".NOT.DELETED()";

// The columns a set may be looked for by, with a value the caller gives.
bool is_lookup_column(std::string_view column) {
  return column == "REC_ID" || column == "SCRIPT_PTH" || column == "BKPSET_PTH" ||
         column == "LOG_PTH";
}

// Starts the backup-set listing over `filter` and `sort`: 0 it has a first row, code::no_row
// none, code::query_not_made, code::query_refused. The listing is active in every case, so
// that its next read reports the failed first move.
int start_backup_sets(JobTables& jobs, std::string_view filter, std::string_view sort) {
  job_listing& l = jobs.backup_sets();
  l.free();
  l.active = true;
  const int rc = l.query.make(jobs.desktop(), filter, sort);
  if (rc != code::success) return rc;
  const int moved = l.query.top();
  if (moved == xbase::code::success) return code::success;
  return moved == xbase::code::eof ? code::no_row : code::query_not_made;
}

// The next row of a listing: xbase::code::success, xbase::code::eof, or
// code::first_move_failed / code::next_move_failed.
int next_row(job_listing& l) {
  const bool first = !l.started;
  l.started = true;
  const int rc = first ? l.query.top() : l.query.skip();
  if (rc == xbase::code::success || rc == xbase::code::eof) return rc;
  return first ? code::first_move_failed : code::next_move_failed;
}

// Starts the logs or scripts listing: 0, code::no_row, code::query_not_made.
int start_listing(job_listing& l, catalog_table& jobs, std::string_view filter,
                  std::string_view sort) {
  l.free();
  l.active = true;
  const int rc = l.query.start(jobs, filter, sort);
  if (rc == code::row_found) return code::success;
  return rc == code::no_row ? code::no_row : code::query_not_made;
}

// The rows of a listing from its first, counted: 0 or code::first_move_failed.
int count_rows(job_listing& l, int& count, const std::function<bool()>& counts) {
  count = 0;
  int rc = l.query.top();
  if (rc != xbase::code::success && rc != xbase::code::eof) return code::first_move_failed;
  for (; rc == xbase::code::success; rc = l.query.skip())
    if (counts()) ++count;
  return rc == xbase::code::eof ? code::success : code::next_move_failed;
}

// Finds one set by the record's FIND_BY and fills the record from its row: 1, 0 (record
// untouched), code::failed.
int find_set(catalog_table& jobs, Backup& r) {
  if (!jobs.is_open()) return code::failed;
  table_query query;
  int rc = code::no_row;
  if (r.FIND_BY == 0) {
    rc = find_key_row(query, jobs, trim_trailing_blanks(record_text(r.REC_ID)));
  } else if (r.FIND_BY == 1) {
    // Quoted as a literal whatever the path holds; a path that no literal can hold is not
    // recorded.
    const std::string literal = xbase::quote_literal(record_text(r.BKPSET_PTH));
    if (!literal.empty())
      rc = query.start(jobs, std::string(live) + ".AND.BKPSET_PTH = " + literal);
  }
  if (rc == code::no_row) return code::none;
  if (rc != code::row_found) return code::failed;
  char key[sizeof r.REC_ID];
  std::memcpy(key, r.REC_ID, sizeof key);
  fill_job_record(jobs, r, {});
  if (r.FIND_BY == 0) std::memcpy(r.REC_ID, key, sizeof key);
  return code::done;
}

}  // namespace

int list_sets_with(JobTables& jobs, std::string_view column, std::string_view value,
                   std::string_view sort) {
  const std::string literal = xbase::quote_literal(value);
  if (!is_lookup_column(column) || literal.empty()) {
    jobs.backup_sets().free();
    return code::query_refused;
  }
  return start_backup_sets(jobs,
                           std::string(live) + special_keys_excluded() + ".AND." +
                               std::string(column) + " = " + literal,
                           sort);
}

int list_set_row(JobTables& jobs, std::string_view key, std::string_view date) {
  const std::string by_key = key_filter(key);
  const std::string at = xbase::quote_literal(date);
  if (by_key.empty() || at.empty()) {
    jobs.backup_sets().free();
    return code::no_row;
  }
  return start_backup_sets(jobs, by_key + ".AND.BKP_DATE = " + at, {});
}

}  // namespace catalog

using namespace catalog;

int QueryBackupTableUI(const char* filter, const char* sort) {
  std::lock_guard lock(state().mutex);
  return start_backup_sets(state().jobs, text_of(filter), text_of(sort));
}

int QueryBackupTableByUI(const char* column, const char* value, const char* sort) {
  std::lock_guard lock(state().mutex);
  return list_sets_with(state().jobs, text_of(column), text_of(value), text_of(sort));
}

int GetQueryResultsBackupUI(Backup& record) {
  std::lock_guard lock(state().mutex);
  JobTables& jobs = state().jobs;
  job_listing& l = jobs.backup_sets();
  const int rc = next_row(l);
  if (rc == xbase::code::eof) {
    l.started = false;  // the next read starts again at the first row
    return code::none;
  }
  if (rc != xbase::code::success) return rc;
  fill_job_record(jobs.desktop(), record, {job_fill::script_source::set_name_for_imports});
  return code::done;
}

int GetNoRecordsBackupTableUI(int& count) {
  std::lock_guard lock(state().mutex);
  uint32_t rows = 0;
  const int rc = state().jobs.desktop().is_open() ? state().jobs.desktop().data().record_count(rows)
                                                  : int(xbase::code::err_closed);
  count = int(rows);
  return rc == xbase::code::success ? code::success : code::count_failed;
}

int GetBackupSetUI(Backup& record) {
  std::lock_guard lock(state().mutex);
  return find_set(state().jobs.desktop(), record);
}

int GetBackupSet(Backup& record) {
  std::lock_guard lock(state().mutex);
  return find_set(state().jobs.engine(), record);
}

bool DoBackupsExist() {
  std::lock_guard lock(state().mutex);
  table_query query;
  return query.start(state().jobs.desktop(), std::string(live) + ".AND.ACTIVITY < 2" +
                                                 special_keys_excluded()) == code::row_found;
}

int GetMediaType(const char* recId, int& mediaType) {
  std::lock_guard lock(state().mutex);
  catalog_table& jobs = state().jobs.desktop();
  table_query query;
  const int rc = find_key_row(query, jobs, text_of(recId));
  if (rc == code::no_row) return code::none;
  if (rc != code::row_found) return code::failed;
  mediaType = int(jobs.integer(jobs::med_type));
  return code::done;
}

int GetTotalFileSizeAndCount(const char* recId, uint64_t& bytes, uint64_t& files) {
  std::lock_guard lock(state().mutex);
  catalog_table& jobs = state().jobs.desktop();
  if (!jobs.is_open()) return code::query_not_made;
  // Deleted rows of the job count too: the totals of a set the user removed stay known.
  const std::string literal = xbase::quote_literal(text_of(recId));
  if (literal.empty()) return code::none;
  table_query query;
  const int rc = query.start(jobs, "REC_ID = " + literal);
  if (rc == code::no_row) return code::none;
  if (rc != code::row_found) return code::query_not_made;
  bytes = uint64_t(jobs.integer(jobs::bytes));
  files = uint64_t(jobs.integer(jobs::files));
  return code::done;
}

int QueryLogs() {
  std::lock_guard lock(state().mutex);
  JobTables& jobs = state().jobs;
  return start_listing(jobs.logs(), jobs.desktop(),
                       std::string(live) + ".AND.ALLTRIM(LOG_PTH) > ' '", "DESCEND(BKP_DATE)");
}

int GetNoRecordsLogQuery(int& count) {
  std::lock_guard lock(state().mutex);
  const int rc = count_rows(state().jobs.logs(), count, [] { return true; });
  return rc == code::first_move_failed ? rc : code::success;
}

int GetQueryResultsLogs(char* script, char* logPath, char* setPath, char* date, int& activity) {
  std::lock_guard lock(state().mutex);
  JobTables& jobs = state().jobs;
  job_listing& l = jobs.logs();
  if (next_row(l) != xbase::code::success) {
    l.free();
    return code::none;
  }
  const catalog_table& t = jobs.desktop();
  copy_column(t, jobs::script, script);
  copy_column(t, jobs::log_pth, logPath);
  copy_column(t, jobs::bkpset_pth, setPath);
  copy_column(t, jobs::bkp_date, date);
  activity = int(t.integer(jobs::activity));
  return code::done;
}

int QueryScripts() {
  std::lock_guard lock(state().mutex);
  JobTables& jobs = state().jobs;
  return start_listing(jobs.scripts(), jobs.desktop(),
                       std::string(live) + ".AND.ALLTRIM(SCRIPT_PTH) > ' '",
                       "ASCEND(SCRIPT_PTH)+ASCEND(SCRIPT)");
}

namespace {

// The current row's script path as stored (blank-padded to the column's width).
std::string stored_script_path(const catalog_table& t) {
  std::string path;
  t.text(jobs::script_pth, path);
  return path;
}

}  // namespace

int GetNoRecordsScriptQuery(int& count) {
  std::lock_guard lock(state().mutex);
  JobTables& jobs = state().jobs;
  std::string& last = jobs.last_script_path();
  bool first = true;
  const int rc = count_rows(jobs.scripts(), count, [&] {
    const std::string path = stored_script_path(jobs.desktop());
    const bool counts = first || path != last;
    first = false;
    last = path;
    return counts;
  });
  last.assign(1, ' ');
  return rc;
}

int GetQueryResultsScripts(char* script, char* scriptPath, int& mediaType, char* recId) {
  std::lock_guard lock(state().mutex);
  JobTables& jobs = state().jobs;
  job_listing& l = jobs.scripts();
  std::string& last = jobs.last_script_path();
  const catalog_table& t = jobs.desktop();
  if (next_row(l) != xbase::code::success) {
    l.free();
    return code::none;
  }
  // Rows of a script already handed out are passed over.
  while (stored_script_path(t) == last) {
    if (l.query.skip() != xbase::code::success) {
      last.assign(1, ' ');
      l.query.free();
      l.started = false;
      return code::none;
    }
  }
  last = stored_script_path(t);
  copy_column(t, jobs::script_pth, scriptPath);
  copy_column(t, jobs::script, script);
  mediaType = int(t.integer(jobs::med_type));
  copy_column(t, jobs::rec_id, recId);
  return code::done;
}

}  // namespace qr
