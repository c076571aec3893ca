#pragma once
// QrPlanner: the scheduler of the service process. It keeps every schedule and the log of
// scheduled runs in two xBase tables of the program database folder (SCHEDULE.DBF and
// SCHLOGS.DBF), computes next runs and serves the service's schedule requests.
//
// Folders are Windows paths in UTF-8, mapped to the host through the drive map. Schedules are
// named by their job key, eight lower-case hexadecimal digits; any other key names no
// schedule. Names and keys reach the tables' queries only as literals or are compared in
// C++, so no caller's text changes what a query does.
//
// Every function may be called from any thread; calls are serialised within the process.
// Listings continue a cursor of the caller's context (0 when the caller names none), so that
// clients listing at once do not disturb each other. Nothing here ends the process: failures
// are the negative codes of scheduler/planner_codes.h.

#include <cstdint>

#include "scheduler/display_queue_info.h"
#include "scheduler/planner_api.h"

namespace qr::planner {

using caller_context = uint32_t;

// --- Tables ---

// Opens both schedule tables of the folder `dbDir`, creating what is missing, and closes
// every listing cursor. 0; -260 a table could not be opened; -270 a missing table could not
// be created; -1440 a table lacks one of its columns.
QR_PLANNER_API int OpenSchTable(const char* dbDir);
// The same for SCHEDULE.DBF alone; the log table and the cursors are left as they are.
QR_PLANNER_API int OpenSchTableQuorvigil(const char* dbDir);
// Frees every cursor and closes both tables. 1, or -263 when a close failed.
QR_PLANNER_API int CloseSchTable();
// Forgets the listing cursors of a caller context (its client went away).
QR_PLANNER_API void ForgetCaller(caller_context caller);

// --- Schedule log and list order ---

// Deletes the log rows of the schedule `name` of table kind `recType`: all of them when
// `one` is 0, else only the run shown as `lastRun` (the log listing's display form, or the
// stored form) with result `status`. 1; -1 no such row, or a time that is neither form;
// -740 the lookup could not be made; -280 / -283 the table's lock.
QR_PLANNER_API int DeleteSchLogRecord(const char* name, const char* lastRun, int& recType,
                                      int& status, int one);
// The next row of a log listing by info.mode: 1 each schedule that has log rows once (name,
// recType, recId of its first row); 2 (or any other) the runs of the schedule info.name of
// kind info.recType, newest first (lastRun, lastStatus, recId). 1 a row; 0 the end (the
// cursor closes); -740 / -741 the engine refused the listing.
QR_PLANNER_API int DisplayLogs(DisplayQueueInfo& info, caller_context caller = 0);
// The next job id (info.recId) of the log rows of schedule info.name of kind info.recType, in
// table order. 1, 0 at the end, -740 / -741.
QR_PLANNER_API int GetScheduleLogRecIDs(DisplayQueueInfo& info, caller_context caller = 0);
// Orders the schedule list by a column (0 name, 1 kind, 2 last run, 3 last result, 4 next
// run, 5 state), ascending when `ascending` is nonzero, and remembers the choice. 1 always;
// another column leaves the order as it was.
QR_PLANNER_API int SortScheduleTable(int column, int ascending);

}  // namespace qr::planner
