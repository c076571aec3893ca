#pragma once
// The desktop program's look-ups of single sets that other parts of the catalogue use too.

#include <string>
#include <string_view>

#include "catalog/job_tables.h"

namespace qr::catalog {

// COMP_NAME of job `key`'s live row in the desktop's JobsTable.dbf: code::done, code::none
// (no row), code::query_not_made.
int job_computer_name(JobTables& jobs, std::string_view key, std::string& name);

// Starts the backup-set listing on the live sets (special rows left out) whose `column`
// ("REC_ID", "SCRIPT_PTH", "BKPSET_PTH" or "LOG_PTH") is `value`, quoted as a literal, in
// the order of `sort`: QueryBackupTableByUI.
int list_sets_with(JobTables& jobs, std::string_view column, std::string_view value,
                   std::string_view sort = {});

// Starts the backup-set listing on the live row of set `key` recorded at `date` (BKP_DATE),
// as QueryBackupTableByUI starts it: 0 it has that row, code::no_row none (also for a key or
// date no literal can hold), code::query_not_made, code::query_refused.
int list_set_row(JobTables& jobs, std::string_view key, std::string_view date);

// Copies a text column of the current row, without its trailing blanks, into a caller's buffer
// of the column's width and its terminator (nothing for a null buffer).
void copy_column(const catalog_table& t, int column, char* out);

}  // namespace qr::catalog
