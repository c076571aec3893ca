#include "catalog/set_deletion.h"

#include "catalog/catalog_codes.h"
#include "catalog/job_folder_removal.h"
#include "catalog/key_lookup.h"
#include "catalog/locked_write.h"
#include "catalog/pack_marker.h"
#include "catalog/row_marks.h"
#include "catalog/table_definitions.h"
#include "foundation/job_key.h"

namespace qr::catalog {
namespace {

// Marks the keys' rows deleted under one hold of the lock and raises the marker when any was.
int delete_rows_of(catalog_table& t, const std::vector<std::string>& keys,
                   const pack_marker& marker, std::string_view also = {}) {
  return under_lock(t, [&] {
    size_t marked = 0;
    for (const std::string& key : keys) {
      const std::string filter = key_filter(key);
      size_t count = 0;
      if (filter.empty()) continue;
      const int rc = delete_rows_locked(t, filter + std::string(also), count);
      if (rc != code::success) return rc;
      marked += count;
    }
    return marked == 0 ? code::success : raise_pack_marker_locked(t, marker);
  });
}

}  // namespace

bool is_removable_key(std::string_view key) {
  return is_job_key(key, job_key_form::catalogue) && !is_special_key(key);
}

int delete_job_rows(catalog_table& jobs, const std::vector<std::string>& keys,
                    std::string_view also) {
  if (!jobs.is_open()) return code::query_not_made;
  return delete_rows_of(jobs, keys, jobs_marker, also);
}

int delete_schedule_log_rows(catalog_state& s, const std::vector<std::string>& keys) {
  if (!s.index.folder().mapped() || s.schedules.open_logs(s.index.folder().host()) != code::success)
    return code::success;
  const int rc = delete_rows_of(s.schedules.logs(), keys, schedule_log_marker);
  s.schedules.close();
  return rc;
}

int mark_links_of_deleted_sets(catalog_table& medbkp, const std::vector<std::string>& keys) {
  if (!medbkp.is_open()) return code::query_not_made;
  return under_lock(medbkp, [&] {
    for (const std::string& key : keys) {
      const std::string filter = key_filter(key);
      size_t count = 0;
      if (filter.empty()) continue;
      const int rc = change_rows_locked(
          medbkp, filter,
          [](catalog_table& row) {
            return put_integer(row, medbkp::del_ind, 1, code::write_failed);
          },
          count);
      if (rc != code::success) return rc;
    }
    return code::success;
  });
}

int delete_set(catalog_state& s, catalog_table& jobs, std::string_view key) {
  if (!jobs.is_open()) return code::query_not_made;
  if (!is_removable_key(key)) return code::failed;
  if (!s.may_change(key)) return code::refused;
  const std::vector<std::string> keys{std::string(key)};
  // The rows first: a set whose rows are gone is gone, whatever becomes of its folder.
  int rc = delete_job_rows(jobs, keys);
  if (rc == code::success) rc = delete_schedule_log_rows(s, keys);
  if (rc == code::success) rc = mark_links_of_deleted_sets(s.media.medbkp(), keys);
  if (rc != code::success && rc != code::query_not_made) return rc;
  s.index.CloseVersionTables();
  return remove_job_folder(s.index.folder(), key) ? code::done : code::failed;
}

}  // namespace qr::catalog
