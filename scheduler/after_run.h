#pragma once
// The after-run update of a schedule row by the row's kind (the Update...Record functions of
// qrplanner.h). Internal.

#include "scheduler/schedule_kinds.h"

namespace qr::planner {

// As the Update...Record function of `kind`; a one-time row written without its flag moves on
// as a one-time row.
int update_after_run(table_kind kind, const char* rec_id, const char* job_id, int restart,
                     int missed);

}  // namespace qr::planner
