/*
 * Opens and closes the schedule table and its log table as a pair, or opens the log table alone.
 */
#include "catalog/schedule_copy_tables.h"

#include "catalog/catalog_codes.h"
#include "catalog/table_definitions.h"

namespace qr::catalog {

int ScheduleCopyTables::open(const std::filesystem::path& db) {
  const int schedule_rc = schedule_.open(db / schedule_table().file, schedule_table(),
                                         code::open_failed, code::create_failed);
  // The log table is opened even when the schedule table failed, so it can be open although a
  // failure is returned; close covers both.
  const int logs_rc = logs_.open(db / schedule_log_table().file, schedule_log_table(),
                                 code::open_failed, code::create_failed);
  return schedule_rc != code::success ? schedule_rc : logs_rc;
}

int ScheduleCopyTables::open_logs(const std::filesystem::path& db) {
  return logs_.open(db / schedule_log_table().file, schedule_log_table(), code::open_failed,
                    code::create_failed, false);
}

void ScheduleCopyTables::close() {
  schedule_.close();
  logs_.close();
}

}  // namespace qr::catalog
