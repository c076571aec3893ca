#pragma once
// The schedule log: one SCHLOGS.DBF row per finished run of a schedule, appended by the
// after-run updates. Internal routines; the exported listing and deletion are in
// scheduler/qrplanner.h. The store's lock must be held.

#include <string_view>

namespace qr::planner {

// Appends a log row under the table's lock (released on every path). code::done,
// code::lock_failed, code::append_start_failed, code::append_failed, code::unlock_failed.
int AppendScheduleLog(std::string_view name, std::string_view last_run, int rec_type, int status,
                      std::string_view rec_id);

// Writes 0, 1, 2 ... into SORT of the schedule rows in the remembered list order.
// code::done, code::query_not_made, code::query_refused (an unknown column: SORT unchanged).
int ApplyScheduleSort();

}  // namespace qr::planner
