#pragma once
// A finished scheduled job's result, read from the catalogue's job table (JobsTable.dbf) of
// the folder the schedule tables are in. Internal; the store's lock must be held.

#include <string_view>

#include "scheduler/schedule_kinds.h"

namespace qr::planner {

// STATUS_IND of a job row as the engine records it.
enum class job_outcome : int { stopped = 0, completed = 1, completed_with_errors = 2 };

// The schedule status a job's STATUS_IND stands for: 0 aborted, 1 complete, anything else
// completed with errors.
schedule_status status_of_job(int64_t status_ind);

// Opens the job table, reads the row of `job_key` and closes the table again. code::done with
// `status` set; code::failed when the table cannot be opened or holds no such job.
int lookup_job_result(std::string_view job_key, schedule_status& status);

}  // namespace qr::planner
