#pragma once
// Filling a `Backup` record from the current JobsTable.dbf row, as each of the desktop
// program's readers wants it: texts without their trailing blanks, numbers as integers, FILES
// and BYTES whole (64-bit), the indicators as 0 or 1. The readers differ in three things only,
// which `job_fill` names; UpdateMediaImports wants a summary of a few fields.

#include "catalog/catalog_records.h"
#include "catalog/catalog_table.h"

namespace qr::catalog {

struct job_fill {
  // Where SCRIPT comes from: the column, or the name of the set file (set_name_of) for the
  // rows that are not backups, or for imports only. Without a "\" in BKPSET_PTH the record
  // keeps what the caller passed.
  enum class script_source { column, set_name_unless_backup, set_name_for_imports };
  // Where the IDX_PTH column goes: the IDX_PTH field, VIEW_IDX_PTH, or nowhere.
  enum class index_target { idx_pth, view_idx_pth, none };

  script_source script = script_source::column;
  index_target index = index_target::idx_pth;
  // SCRIPT_PTH only for backups (ACTIVITY 0); otherwise the field keeps what the caller had.
  bool script_path_of_backups_only = false;
};

void fill_job_record(const catalog_table& jobs, Backup& record, const job_fill& how);

// REC_ID, BKP_DATE, BKPSET_PTH, BYTES, FILES and the set file's name as SCRIPT.
void fill_job_summary(const catalog_table& jobs, Backup& record);

}  // namespace qr::catalog
