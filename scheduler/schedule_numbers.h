#pragma once
// The schedule numbers (SCH_ID) of the schedule rows. Internal routines; the store's lock
// must be held.

#include <cstdint>

namespace qr::planner {

// The highest number of the live schedule rows, 0 when there is none. code::success,
// code::query_not_made, code::query_refused.
int NextScheduleId(int64_t& highest);
// Renumbers the live rows 1, 2, 3 ... in their order, rows of equal number keeping equal
// numbers and rows numbered 0 (the special rows) keeping 0. code::done; code::failed when no
// row is left; code::query_not_made / code::query_refused; the table lock's codes.
int RenumberSchedules();

}  // namespace qr::planner
