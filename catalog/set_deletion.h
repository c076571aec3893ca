#pragma once
// Removing backup sets from the catalogue: each set's JobsTable.dbf rows and its rows in the
// scheduler's log table are marked deleted (with their tables' pack markers raised), its links
// to volumes are marked with DEL_IND 1, and its job folder is removed, last, once the rows say
// the set is gone. Each table's rows are found and marked under one hold of its lock.
//
// Only job keys are removed: the special rows (the format row, the system-state size, the
// pack marker) are never a set.

#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_state.h"

namespace qr::catalog {

// Whether `key` names a set that may be removed (a job key, not a special one).
bool is_removable_key(std::string_view key);

// Marks the live rows of the keys deleted in `jobs` (those of them that also pass `also`, a
// filter part beginning ".AND.", when given) and raises its pack marker when any was, finding
// and marking under one hold of the lock. code::success or the first failure
// (code::lock_failed, code::query_not_made, ...).
int delete_job_rows(catalog_table& jobs, const std::vector<std::string>& keys,
                    std::string_view also = {});
// The same in the scheduler's log table, when it is there (else nothing happens).
int delete_schedule_log_rows(catalog_state& s, const std::vector<std::string>& keys);
// DEL_IND 1 on the live links of the keys (they are not deleted).
int mark_links_of_deleted_sets(catalog_table& medbkp, const std::vector<std::string>& keys);

// The whole removal of one set through `jobs` (the desktop's or the engine's handle), closing
// the file index tables first. code::done; code::failed when the job folder cannot be opened
// (the rows are removed all the same), or for a key that is no removable set (nothing changes);
// code::refused for a set the catalogue may not change (nothing changes); code::query_not_made
// when `jobs` is not open.
int delete_set(catalog_state& s, catalog_table& jobs, std::string_view key);

}  // namespace qr::catalog
