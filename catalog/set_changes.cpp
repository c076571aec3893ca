// Changing one column of every set of the desktop program's backup-set listing: its key, date,
// job name, script path, set path or log path.

#include <mutex>
#include <string>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/column_text.h"
#include "catalog/export_support.h"
#include "catalog/job_key.h"
#include "catalog/locked_write.h"
#include "catalog/qrcatalog.h"
#include "catalog/table_definitions.h"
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
    if (trimmed.size() > 8) return code::rec_id_too_long;
    if (trimmed.empty()) return code::rec_id_empty;
    return is_job_key(trimmed) && !is_special_key(trimmed) ? code::success : code::bad_job_key;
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

// Writes the value on every listed set (special rows are left as they are), the lock held.
int change_listed(JobTables& jobs, int column, std::string_view value) {
  catalog_table& t = jobs.desktop();
  job_listing& l = jobs.backup_sets();
  int rc = l.query.top();
  if (rc != xbase::code::success && rc != xbase::code::eof) return code::first_move_failed;
  for (; rc == xbase::code::success; rc = l.query.skip()) {
    if (is_special_key(t.trimmed(jobs::rec_id))) continue;
    const int changed = change_row(
        t, [&](catalog_table& row) { return put_text(row, column, value, code::write_failed); });
    if (changed != code::success) return changed;
  }
  return rc == xbase::code::eof ? code::success : code::next_move_failed;
}

}  // namespace

int ModifyBackupUI(const char* column, const char* value) {
  std::lock_guard lock(state().mutex);
  JobTables& jobs = state().jobs;
  int target = -1;
  for (const changeable_column& c : changeable)
    if (c.name == text_of(column)) target = c.column;
  if (target < 0) return code::column_not_allowed;
  const std::string_view text = trim_trailing_blanks(text_of(value));
  int rc = check_value(target, text_of(value));
  if (rc != code::success) return rc;
  rc = under_lock(jobs.desktop(), [&] { return change_listed(jobs, target, text); });
  jobs.backup_sets().free();
  return rc;
}

}  // namespace qr
