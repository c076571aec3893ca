/*
 * Turns the two column texts of the selected row into a fresh set of flags. Column 1 decides
 * between job and location, then column 0 is matched against the group names; from the earlier
 * state just the job flag is carried over.
 */
#include "desktop/controls/tree_categories.h"

#include <utility>

namespace qr::desktop {

bool tree_categories::notifies() const {
  return location_level || tape_backups || imported_backups || disk_backups || cd_dvd_backups ||
         media_view;
}

tree_categories evaluate_categories(const tree_categories& before, bool has_selection,
                                    std::wstring_view column0, std::wstring_view column1,
                                    bool owner_is_restore_view) {
  tree_categories now;
  now.previous_job_level = before.job_level;
  // With nothing selected, `previous_job_level` is still handed on.
  if (!has_selection) return now;
  if (column1 == category_backup_job) {
    now.job_level = true;
  } else if (column1 == category_backup_folder || column1 == category_tape ||
             column1 == category_cd_dvd) {
    now.location_level = true;
  }
  // A job that happens to be called "Disk Backups" stays a job row. A location row is not stopped
  // here, so outside the restore view it can gain a group flag as well.
  if (now.job_level || owner_is_restore_view) return now;
  // First match in this order.
  const std::pair<std::wstring_view, bool tree_categories::*> groups[] = {
      {category_imported_backups, &tree_categories::imported_backups},
      {category_disk_backups, &tree_categories::disk_backups},
      {category_cd_dvd_backups, &tree_categories::cd_dvd_backups},
      {category_tape_backups, &tree_categories::tape_backups},
      {category_media_view, &tree_categories::media_view},
  };
  for (const auto& [text, flag] : groups) {
    if (column0 == text) {
      now.*flag = true;
      break;
    }
  }
  return now;
}

}  // namespace qr::desktop
