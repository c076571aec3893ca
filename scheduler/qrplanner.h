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
#include <functional>
#include <string>
#include <string_view>

#include "scheduler/display_queue_info.h"
#include "scheduler/planner_api.h"
#include "scheduler/schedule_settings.h"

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

// --- Adding, changing and deleting schedules ---
//
// Start times are time values (seconds since 1970); a schedule runs at the local wall-clock
// time they name. The job key `recId` (room for 9 characters) names the schedule; when a
// schedule with that key exists already, the new one gets a fresh key, written back into
// `recId`. Adds and changes refuse values that can give no next run: -1610 an interval below 1,
// -1611 a day of the month outside 1 to 31, -1612 a weekly schedule without a day, -1613 a
// start time that is no local time, -1600 a key that is not 8 lower-case hexadecimal digits.
// Otherwise 1, or -280 / -281 / -282 / -283 for the table's lock and append.

QR_PLANNER_API int AddOneTimeRecord(const char* name, int64_t start, char* recId,
                                    const char* scriptPath, int overwrite, int oneTime,
                                    int quorvigil);
QR_PLANNER_API int AddHourlyRecord(const char* name, int64_t start, char* recId, int hours,
                                   const char* scriptPath, int overwrite, int quorvigil);
QR_PLANNER_API int AddDailyRecord(const char* name, int64_t start, char* recId, int days,
                                  const char* scriptPath, int overwrite, int quorvigil);
QR_PLANNER_API int AddWeeklyRecord(const char* name, int64_t start, char* recId, int weeks,
                                   const char* scriptPath, int overwrite, int sunday, int monday,
                                   int tuesday, int wednesday, int thursday, int friday,
                                   int saturday, int quorvigil);
QR_PLANNER_API int AddMonthlyRecord(const char* name, int64_t start, char* recId, int dayOfMonth,
                                    int months, const char* scriptPath, int overwrite,
                                    int quorvigil);

// Rewrite the waiting schedule `recId` (a one-time schedule also when its run is over) with a
// new name, kind, timing, script and overwrite flag; its missed rows take the new name and
// timing. 1; -1 no such schedule in a state that may change (or a key that names none); the
// refusals above; -280 / -283 the table's lock.
QR_PLANNER_API int ModifyOneTimeRecord(const char* recId, const char* name, int64_t start,
                                       const char* scriptPath, int overwrite);
QR_PLANNER_API int ModifyHourlyRecord(const char* recId, const char* name, int64_t start, int hours,
                                      const char* scriptPath, int overwrite);
QR_PLANNER_API int ModifyDailyRecord(const char* recId, const char* name, int64_t start, int days,
                                     const char* scriptPath, int overwrite);
QR_PLANNER_API int ModifyWeeklyRecord(const char* recId, const char* name, int64_t start, int weeks,
                                      const char* scriptPath, int overwrite, int sunday, int monday,
                                      int tuesday, int wednesday, int thursday, int friday,
                                      int saturday);
QR_PLANNER_API int ModifyMonthlyRecord(const char* recId, const char* name, int64_t start,
                                       int dayOfMonth, int months, const char* scriptPath,
                                       int overwrite);

// Deletes the schedule `recId` (its log rows stay) and renumbers the others. 1; -1 no such
// schedule; -280 / -283 the table's lock.
QR_PLANNER_API int DeleteSchedule(const char* recId);
// Deletes the log rows of the run `recId`. 1; -1 none; -280 / -283.
QR_PLANNER_API int DeleteScheduleLog(const char* recId);
// The job key (room for 9 characters) of the log row of schedule `name`, kind `recType`, run
// `runTime` (shown or stored form) and result `status`. 1; -1 none; -740 / -741.
QR_PLANNER_API int GetScheduleLogRecID(const char* name, const char* runTime, int& recType,
                                       int& status, char* recId);

// --- Listing ---

// The next row of the schedule list, in list order (name, lastRun, nextRun, recId, status,
// lastStatus, recType, changeInd); with info.checkForChanges set only changeInd, without
// moving. 1 a row; 0 the end (the next call starts at the top); -740 / -741.
QR_PLANNER_API int DisplayQueue(DisplayQueueInfo& info, caller_context caller = 0);
// The next key (room for 9 characters) of the missed (queued) schedules by next run. 1, 0 at
// the end, -740 / -741; GetNextQueuedBackup gives -1 for every engine failure.
QR_PLANNER_API int GetMissedBackups(char* recId, caller_context caller = 0);
QR_PLANNER_API int GetQueuedBackups(char* recId, caller_context caller = 0);
QR_PLANNER_API int GetNextQueuedBackup(char* recId, caller_context caller = 0);
// For a caller inside this process: selects schedule rows by a dBASE filter and sort of its
// own and leaves the table on the first. 0; -1 none; -743 / -740 / -741 / -742.
QR_PLANNER_API int QueryScheduleTable(const char* filter, const char* sort);

// --- Status, settings and after-run updates ---

// A client's status request for the schedule `recId` (status in and out): 6 run now, 4 pause,
// 7 release (stored as 9, or 0 for a one-time schedule with no run ahead). 1; -1 no such
// schedule; -1615 another status; -1616 the schedule's job is running.
QR_PLANNER_API int UpdateScheduleStatus(const char* recId, int& status);
// The settings of the schedule s.recId. 1; 0 no such schedule; -740 / -741.
QR_PLANNER_API int GetScheduleSettings(ScheduleSettings& s);

// After a run of the schedule `recId` whose result its STATUS holds: records the run, moves
// the next run on by the kind's rule and (unless `missed`) renews the key and logs the run
// under `jobId` ("zzzzzzzz" when the run had no job). 1; -1 no such schedule; -280 the
// table's lock.
QR_PLANNER_API int UpdateHourlyRecord(const char* recId, const char* jobId, int restartScheduler,
                                      int missed);
QR_PLANNER_API int UpdateDailyRecord(const char* recId, const char* jobId, int restartScheduler,
                                     int missed);
QR_PLANNER_API int UpdateWeeklyRecord(const char* recId, const char* jobId, int restartScheduler,
                                      int missed);
QR_PLANNER_API int UpdateMonthlyRecord(const char* recId, const char* jobId, int restartScheduler,
                                       int missed);
QR_PLANNER_API int UpdateOneTimeRecord(const char* recId, const char* jobId, int restartScheduler,
                                       int missed);

// --- The job table ---

// Opens <dbDir>\JobsTable.dbf for the result lookup of scheduled jobs. 0; -260; the code of
// the first column it lacks (-1440 ... -1509).
QR_PLANNER_API int OpenBackupTable(const char* dbDir);
// Closes it. 0, or -263 when the close failed.
QR_PLANNER_API int CloseBackupTable();

// --- Missed schedules ---

// Collects the schedules recorded missed since the scheduler last stopped. 1 some; 0 none
// (or no stop recorded); -1 the table could not be read.
QR_PLANNER_API int CheckForMissedSchedules();
// Turns every collected schedule into a run-now request and wakes the job runner. 1.
QR_PLANNER_API int RunMissedSchedules();

// --- Job keys ---

// The key of a job the service starts: `wanted` when it is a job key that no schedule,
// schedule log row or job of the job table holds and `also_taken` (the service's own places
// named by keys) does not say is in use; else a new key from the present, as the scheduler's
// own keys are made, that none of them holds.
QR_PLANNER_API std::string NewJobKey(std::string_view wanted,
                                     const std::function<bool(std::string_view key)>& also_taken);

// --- The scheduler's threads ---

// Starts the scheduler, or restarts its timer after a change. The first call waits (about a
// minute at most) for the service's presence events, starts the job runner, records the runs
// missed while no scheduler ran and moves on those a service stop interrupted. 1 once the
// timer's first pass has queued what is due; -1 when the service's presence events never
// appeared. The argument is not used: the scheduler calls the control object set in m_pEngine
// (scheduler/engine_control.h).
QR_PLANNER_API int StartScheduler(void* engine);
// Ends the timer (due runs wait until the next start) and records the stop time, against
// which the next start finds missed runs. 1; -1 when the table could not be written.
QR_PLANNER_API int StopScheduler();
// Ends both threads of the scheduler, waiting for neither a job nor the timer; the service's
// last step.
QR_PLANNER_API void EndScheduler();

}  // namespace qr::planner
