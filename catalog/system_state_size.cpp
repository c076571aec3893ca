// The size of the last system-state backup, kept in the special JobsTable.dbf row of key
// "00000000": the byte total in MAX_SEQ_NO and the file count in SEQ_NO. The system-state
// plug-in writes and reads it through the engine's handle; the desktop program adds it to the
// size of a selection through its own.

#include <mutex>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/column_text.h"
#include "catalog/job_key.h"
#include "catalog/key_lookup.h"
#include "catalog/locked_write.h"
#include "catalog/qrcatalog.h"
#include "catalog/table_definitions.h"

namespace qr {
namespace {

using namespace catalog;

// Whether a count fits its column (a negative count is a total that overflowed on its way).
bool fits(int value, int column) {
  return value >= 0 && fits_width(value, jobs_table().fields[size_t(column)].length);
}

int store_sizes(catalog_table& jobs, int bytes, int files) {
  const auto sizes = [&](catalog_table& row) {
    int rc = put_integer(row, jobs::max_seq_no, bytes, code::write_failed);
    if (rc == code::success) rc = put_integer(row, jobs::seq_no, files, code::write_failed);
    return rc;
  };
  table_query query;
  const int found = find_key_row(query, jobs, key_system_state);
  if (found == code::row_found) return change_row(jobs, sizes);
  if (found != code::no_row) return code::failed;
  return append_row(jobs, [&](catalog_table& row) {
    int rc = put_text(row, jobs::rec_id, key_system_state, code::append_failed);
    if (rc == code::success) rc = sizes(row);
    if (rc == code::success) rc = put_integer(row, jobs::med_type, -1, code::append_failed);
    return rc;
  });
}

}  // namespace

int UpdateSysStateSize(int& bytes, int& files) {
  std::lock_guard lock(state().mutex);
  catalog_table& jobs = state().jobs.engine();
  if (!jobs.is_open()) return code::failed;
  // A total the row cannot hold is refused rather than stored cut.
  if (!fits(bytes, jobs::max_seq_no) || !fits(files, jobs::seq_no)) return code::value_too_wide;
  // Looked up and written under one hold of the lock, so that two writers never make two rows.
  const int rc = under_lock(jobs, [&] { return store_sizes(jobs, bytes, files); });
  if (rc == code::success) return code::done;
  return rc == code::unlock_failed ? code::failed : rc;
}

int GetSysStateSize(int& bytes, int& files) {
  std::lock_guard lock(state().mutex);
  catalog_table& jobs = state().jobs.engine();
  table_query query;
  const int rc = find_key_row(query, jobs, key_system_state);
  if (rc == code::no_row) return code::none;
  if (rc != code::row_found) return code::failed;
  files = int(jobs.integer(jobs::seq_no));
  bytes = int(jobs.integer(jobs::max_seq_no));
  return code::done;
}

int GetSysStateSizeUI(int64_t& bytes, int64_t& files, bool reset) {
  std::lock_guard lock(state().mutex);
  auto& s = state();
  catalog_table& jobs = s.jobs.desktop();
  if (!jobs.is_open()) return code::failed;
  auto& totals = s.index.totals();
  if (reset) bytes = files = 0;
  totals.bytes = uint64_t(bytes);
  totals.files = uint64_t(files);
  table_query query;
  const int rc = find_key_row(query, jobs, key_system_state);
  if (rc == code::no_row) return code::none;
  if (rc != code::row_found) return code::failed;
  bytes += jobs.integer(jobs::max_seq_no);
  files += jobs.integer(jobs::seq_no);
  totals.bytes = uint64_t(bytes);
  totals.files = uint64_t(files);
  return code::done;
}

}  // namespace qr
