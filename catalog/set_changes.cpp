// Changing one column of every set of the desktop program's backup-set listing: its key, date,
// job name, script path, set path or log path.

#include <mutex>
#include <string>
#include <vector>

#include "catalog/catalog_changes.h"
#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/change_route.h"
#include "catalog/column_text.h"
#include "catalog/export_support.h"
#include "catalog/locked_write.h"
#include "catalog/qrcatalog.h"
#include "catalog/table_definitions.h"
#include "foundation/job_key.h"
#include "platform/xbase/codes.h"

namespace qr {
namespace {

using namespace catalog;

struct changeable_column {
  std::string_view name;
  int column;
};

constexpr changeable_column changeable[] = {
    {"REC_ID", jobs::rec_id},         {"BKP_DATE", jobs::bkp_date},     {"SCRIPT", jobs::script},
    {"SCRIPT_PTH", jobs::script_pth}, {"BKPSET_PTH", jobs::bkpset_pth}, {"LOG_PTH", jobs::log_pth},
};

// The value's tests, all made before anything is locked: code::success or the first rule
// broken. A value longer than its column is refused rather than stored cut, and a key must be
// a job's own (a special key or a text that names no job folder would corrupt the table).
int check_value(int column, std::string_view value) {
  const std::string_view trimmed = trim_trailing_blanks(value);
  const size_t width = size_t(jobs_table().fields[size_t(column)].length);
  if (column == jobs::rec_id) {
    if (trimmed.size() > job_key_length) return code::rec_id_too_long;
    if (trimmed.empty()) return code::rec_id_empty;
    return is_job_key(trimmed, job_key_form::catalogue) && !is_special_key(trimmed)
               ? code::success
               : code::bad_job_key;
  }
  if (column == jobs::bkp_date) {
    if (IsAllDigits(value) != 0) return code::bkp_date_not_digits;
    if (trimmed.size() > 14) return code::bkp_date_too_long;
    return trimmed.empty() ? code::bkp_date_empty : code::success;
  }
  if (trimmed.size() > 242) return code::value_too_long;
  if (column == jobs::script && trimmed.empty()) return code::script_empty;
  return trimmed.size() > width ? code::value_too_wide : code::success;
}

// The column a change names: its index, or -1 for one that may not change.
int column_named(std::string_view name) {
  for (const changeable_column& c : changeable)
    if (c.name == name) return c.column;
  return -1;
}

// Writes the value on every listed set (special rows are left as they are), the lock held.
// Every set is asked for first: one the catalogue may not change refuses them all.
int change_listed(catalog_state& s, int column, std::string_view value) {
  catalog_table& t = s.jobs.desktop();
  job_listing& l = s.jobs.backup_sets();
  int rc = l.query.top();
  if (rc != xbase::code::success && rc != xbase::code::eof) return code::first_move_failed;
  for (; rc == xbase::code::success; rc = l.query.skip()) {
    const std::string key = t.trimmed(jobs::rec_id);
    if (!is_special_key(key) && !s.may_change(key)) return code::refused;
  }
  if (rc != xbase::code::eof) return code::next_move_failed;
  for (rc = l.query.top(); rc == xbase::code::success; rc = l.query.skip()) {
    if (is_special_key(t.trimmed(jobs::rec_id))) continue;
    const int changed = change_row(
        t, [&](catalog_table& row) { return put_text(row, column, value, code::write_failed); });
    if (changed != code::success) return changed;
  }
  return rc == xbase::code::eof ? code::success : code::next_move_failed;
}

// The sets of the listing handed to the service, each named by its row's REC_ID and BKP_DATE;
// the listing ends.
int route_listed(JobTables& jobs, std::string_view column, std::string_view value) {
  struct listed_row {
    std::string key, date;
  };
  std::vector<listed_row> rows;
  catalog_table& t = jobs.desktop();
  job_listing& l = jobs.backup_sets();
  // As the change would have failed to lock a table that is not open.
  if (!t.is_open()) {
    l.free();
    return code::lock_failed;
  }
  int rc = l.query.top();
  const bool first_moved = rc == xbase::code::success || rc == xbase::code::eof;
  for (; rc == xbase::code::success; rc = l.query.skip()) {
    std::string key = t.trimmed(jobs::rec_id);
    if (!is_special_key(key)) rows.push_back({std::move(key), t.trimmed(jobs::bkp_date)});
  }
  l.free();
  if (!first_moved) return code::first_move_failed;
  if (rc != xbase::code::eof) return code::next_move_failed;
  for (const listed_row& row : rows) {
    CatalogChange change{};
    change.ACTION = catalog_change::modify_set;
    put_change_text(change.REC_ID, row.key);
    put_change_text(change.BKP_DATE, row.date);
    put_change_text(change.COLUMN, column);
    put_change_text(change.VALUE, value);
    if (const int sent = send_change(change); sent != code::success) return sent;
  }
  return code::success;
}

}  // namespace

namespace catalog {

int check_set_change(std::string_view column, std::string_view value) {
  const int target = column_named(column);
  return target < 0 ? code::column_not_allowed : check_value(target, value);
}

int modify_listed_sets(catalog_state& s, std::string_view column, std::string_view value) {
  int rc = check_set_change(column, value);
  if (rc != code::success) return rc;
  const int target = column_named(column);
  const std::string_view text = trim_trailing_blanks(value);
  rc = under_lock(s.jobs.desktop(), [&] { return change_listed(s, target, text); });
  s.jobs.backup_sets().free();
  return rc;
}

}  // namespace catalog

int ModifyBackupUI(const char* column, const char* value) {
  std::lock_guard lock(state().mutex);
  if (!routed()) return modify_listed_sets(state(), text_of(column), text_of(value));
  const int rc = check_set_change(text_of(column), text_of(value));
  if (rc != code::success) return rc;
  return route_listed(state().jobs, text_of(column), trim_trailing_blanks(text_of(value)));
}

}  // namespace qr
