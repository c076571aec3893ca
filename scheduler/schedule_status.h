#pragma once
// The job runner's status changes of a schedule row (any status 1 to 10, released stored as
// waiting or none). Internal; clients go through UpdateScheduleStatus, which allows them only
// run now, pause and release.

#include <string_view>

namespace qr::planner {

// status in and out as UpdateScheduleStatus. code::done; code::failed for a status outside 1
// to 10 or a key that names no schedule.
int set_schedule_status(std::string_view rec_id, int& status);

}  // namespace qr::planner
