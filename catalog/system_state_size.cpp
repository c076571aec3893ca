// The size of the last system-state backup, kept in the special JobsTable.dbf row of key
// "00000000": the byte total in MAX_SEQ_NO and the file count in SEQ_NO. The system-state
// plug-in writes and reads it through the engine's handle; the desktop program adds it to the
// size of a selection through its own.

#include <cstdint>
#include <mutex>
#include <string>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/catalog_warning.h"
#include "catalog/column_text.h"
#include "catalog/key_lookup.h"
#include "catalog/locked_write.h"
#include "catalog/qrcatalog.h"
#include "catalog/table_definitions.h"
#include "foundation/job_key.h"

namespace qr {
namespace {

using namespace catalog;

// A total as its column can hold it. A negative total is one that overflowed the caller's
// 32-bit count, so it is too large as well.
int64_t storable(int value, int column) {
  const std::string what = std::string("JobsTable ") + jobs_table().fields[size_t(column)].name +
                           " of the system-state size";
  const int64_t total = value < 0 ? INT64_MAX : value;
  return clamp_for_column(jobs_table(), column, total, what);
}

int store_sizes(catalog_table& jobs, int64_t bytes, int64_t files) {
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
  // A total the row cannot hold is stored as the largest it holds, with a warning: real system
  // states exceed the eight digits of the byte column.
  const int64_t stored_bytes = storable(bytes, jobs::max_seq_no);
  const int64_t stored_files = storable(files, jobs::seq_no);
  // Looked up and written under one hold of the lock, so that two writers never make two rows.
  const int rc = under_lock(jobs, [&] { return store_sizes(jobs, stored_bytes, stored_files); });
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
