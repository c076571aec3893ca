#include "scheduler/job_result.h"

#include <string>

#include "catalog/job_tables.h"
#include "catalog/key_lookup.h"
#include "catalog/table_definitions.h"
#include "platform/xbase/codes.h"
#include "scheduler/job_id.h"
#include "scheduler/planner_codes.h"
#include "scheduler/qrplanner.h"
#include "scheduler/schedule_store.h"

namespace qr::planner {
namespace {

// The scheduler's own handle on the job table, apart from the catalogue's.
catalog::JobTables& job_table() {
  static catalog::JobTables tables;
  return tables;
}

// Longest path of the job table the folder text may give.
constexpr size_t max_table_path = 259;

}  // namespace

schedule_status status_of_job(int64_t status_ind) {
  switch (status_ind) {
    case int64_t(job_outcome::stopped):
      return schedule_status::aborted;
    case int64_t(job_outcome::completed):
      return schedule_status::complete;
    default:
      return schedule_status::completed_with_errors;
  }
}

int OpenBackupTable(const char* dbDir) {
  const store_hold hold;
  // A table still open from an earlier lookup is closed first, so none is ever lost.
  job_table().close_engine();
  const std::string folder = dbDir != nullptr ? dbDir : "";
  catalog::database_folder db;
  if (folder.size() + 1 + catalog::jobs_table().file.size() > max_table_path || !db.set(folder))
    return code::open_failed;
  return job_table().open(catalog::JobTables::side::engine, db.host());
}

int CloseBackupTable() {
  const store_hold hold;
  if (!job_table().engine().is_open()) return code::success;
  return job_table().close_engine() == code::success ? code::success : code::close_failed;
}

int lookup_job_result(std::string_view job_key, schedule_status& status) {
  schedule_store& store = schedule_store::instance();
  OpenBackupTable(store.folder().text().c_str());
  catalog::catalog_table& jobs = job_table().engine();
  int rc = code::failed;
  if (jobs.is_open() && is_job_key(job_key, job_key_form::made)) {
    catalog::table_query query;
    if (catalog::find_key_row(query, jobs, job_key) == catalog::code::row_found) {
      status = status_of_job(jobs.integer(catalog::jobs::status_ind));
      rc = code::done;
    }
    query.free();
  }
  CloseBackupTable();
  return rc;
}

}  // namespace qr::planner
