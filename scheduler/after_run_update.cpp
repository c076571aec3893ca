// After-run updates: a schedule row moves on once a run of it is over (or was missed).

#include "scheduler/after_run.h"

#include "catalog/locked_write.h"
#include "platform/xbase/codes.h"
#include "scheduler/job_id.h"
#include "scheduler/key_use.h"
#include "scheduler/next_run.h"
#include "scheduler/planner_clock.h"
#include "scheduler/planner_codes.h"
#include "scheduler/qrplanner.h"
#include "scheduler/schedule_kinds.h"
#include "scheduler/schedule_log.h"
#include "scheduler/schedule_registration.h"
#include "scheduler/schedule_store.h"
#include "scheduler/scheduler_hooks.h"

namespace qr::planner {
namespace {

// Statuses that stand for a finished run; update_after_run writes a log line for these alone.
bool is_result(int status) {
  return status == status_value(schedule_status::aborted) ||
         status == status_value(schedule_status::complete) ||
         status == status_value(schedule_status::completed_with_errors);
}

// Turns the table's result into a planner code, so record_run can gather the outcomes of its
// writes with |=.
int set(catalog::catalog_table& row, int column, int64_t value) {
  return row.set_integer(column, value) == xbase::code::success ? code::success : code::failed;
}
int set(catalog::catalog_table& row, int column, std::string_view text) {
  return row.set_text(column, text) == xbase::code::success ? code::success : code::failed;
}

// The next run of a recurring row after `base` by its kind's rule.
schedule_stamp next_after_run(table_kind kind, const catalog::catalog_table& row,
                              const schedule_stamp& base) {
  switch (kind) {
    case table_kind::hourly:
      // The second argument is days and the third hours: a row of every 4 hours passes 0, 4, and
      // below a row of every 2 days passes 2, 0.
      return NextIntervalRun(base, 0, int(row.integer(sched::num_hrs)));
    case table_kind::daily:
      return NextIntervalRun(base, int(row.integer(sched::num_days)), 0);
    case table_kind::weekly: {
      // Sunday comes first, and the position in this list is the index in `days`, so the order
      // must stay as NextWeeklyRun expects it.
      const int flags[] = {sched::sun_ind,   sched::mon_ind, sched::tues_ind, sched::wed_ind,
                           sched::thurs_ind, sched::fri_ind, sched::sat_ind};
      day_flags days{};
      for (size_t i = 0; i < days.size(); ++i) days[i] = int(row.integer(flags[i]));
      return NextWeeklyRun(base, int(row.integer(sched::num_wks)), days, true);
    }
    case table_kind::monthly:
      return NextMonthlyRun(base, int(row.integer(sched::day_of_mon)),
                            int(row.integer(sched::num_mons)), true);
    default:
      // A one-time row does not get here, as record_run settles it without asking for a next run.
      return {};
  }
}

// Rewrites the current row for the run; `recorded` gets the run time it records.
int record_run(catalog::catalog_table& row, table_kind kind, int entry, bool missed,
               const std::string& new_key, std::string& recorded) {
  // Read before it is cleared two lines below, because the branches depend on it.
  const int64_t run_now = row.integer(sched::runnow_ind);
  const std::string blank = " ";
  int rc = set(row, sched::runnow_ind, 0);
  int status = status_value(schedule_status::waiting);
  if (kind == table_kind::one_time) {
    // A run-now of a one-time schedule whose own time passed (recorded missed, the runner
    // having put the start time into NXT_RUN) or which had run already leaves no run ahead.
    const bool was_missed = row.integer(sched::lst_status) == status_value(schedule_status::missed);
    // Taken before NXT_RUN or SAVE_RUNTM is blanked, otherwise the time of this run would be lost.
    recorded =
        run_now != 0 && !was_missed ? row.trimmed(sched::save_runtm) : row.trimmed(sched::nxt_run);
    if (run_now != 0) rc |= set(row, sched::save_runtm, blank);
    // With run_now 1 and no missed status, the row stays waiting and keeps NXT_RUN. With run_now
    // 0, the scheduled run itself is over, so NXT_RUN is blanked and the status becomes none.
    if (run_now == 0 || was_missed || run_now == 2) {
      status = status_value(schedule_status::none);
      rc |= set(row, sched::nxt_run, blank);
    }
  } else if (run_now != 0) {
    // A run-now leaves the scheduled next run and its key as they were.
    recorded = row.trimmed(sched::save_runtm);
    rc |= set(row, sched::save_runtm, blank);
  } else {
    recorded = row.trimmed(sched::nxt_run);
    schedule_stamp base = parse_schedule_stamp(recorded);
    // An unreadable or blank NXT_RUN would give the rule nothing to count from, so the current
    // time stands in.
    if (!base.valid()) base = stamp_at(now());
    rc |= set(row, sched::nxt_run, FormatScheduleTime(next_after_run(kind, row, base)));
    // A missed run keeps its key. `new_key` is empty in that case, and writing it would wipe the
    // row's REC_ID.
    if (!missed) rc |= set(row, sched::rec_id, new_key);
  }
  if (recorded.empty()) recorded = blank;
  rc |= set(row, sched::lst_run, recorded);
  rc |= set(row, sched::status, status);
  // `entry` is the status the row held before this update, now kept as the last one. For a missed
  // run LST_STATUS is left alone here.
  if (!missed && entry >= 0 && entry <= 9) rc |= set(row, sched::lst_status, entry);
  return rc == code::success ? code::success : code::failed;
}

}  // namespace

// Checks its arguments, locks the table, moves the row on through record_run, carries the
// registration over to a changed key, and unlocks before it signals the change and logs the run.
int update_after_run(table_kind kind, const char* rec_id, const char* job_id, int restart,
                     int missed) {
  if (kind == table_kind::unflagged_one_time) kind = table_kind::one_time;
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  const std::string filter = key_filter(rec_id != nullptr ? rec_id : "");
  const std::string job = job_id != nullptr ? job_id : "";
  // Refused before anything is locked: an empty filter, or a job that is neither a made key nor
  // key_no_run.
  if (filter.empty() || (!is_job_key(job, job_key_form::made) && job != key_no_run))
    return code::failed;
  catalog::catalog_table& t = store.schedule();
  if (!t.is_open() || t.data().lock_all() != xbase::code::success) return code::lock_failed;
  // The next run's key is found before the row is current: the search moves the table.
  const std::string new_key = missed == 0 ? fresh_job_key() : std::string();
  std::vector<uint32_t> rows;
  // Only the first matching row is updated.
  if (select_rows(t, filter, {}, {}, rows) != code::done ||
      t.data().go(rows.front()) != xbase::code::success) {
    t.data().unlock();
    return code::failed;
  }
  // Status and name are copied out now, since record_run overwrites the status and the log line is
  // written after the unlock.
  const int entry = int(t.integer(sched::status));
  const std::string name = t.trimmed(sched::sch_name);
  std::string recorded;
  const int written = catalog::change_row(t, [&](catalog::catalog_table& row) {
    return record_run(row, kind, entry, missed != 0, new_key, recorded);
  });
  // The key differs only after a recurring row's scheduled run; a run-now, a missed run and a
  // one-time row keep theirs.
  if (const std::string key = t.trimmed(sched::rec_id); written == code::success && key != rec_id)
    move_registration(rec_id, key);
  // The unlock stands first in the condition so that it also happens when the write failed.
  if (t.data().unlock() != xbase::code::success || written != code::success)
    return code::lock_failed;
  set_schedule_changed();
  if (restart != 0) request_restart();
  // A missed run has no result to log, nor has a row whose status was something other than a
  // result.
  if (missed == 0 && is_result(entry))
    AppendScheduleLog(name, recorded, kind_value(kind), entry, job);
  return code::done;
}

// This and the wrappers below only fix the kind, which decides the interval columns that are read;
// a row of another kind would be moved on by the wrong rule.
int UpdateHourlyRecord(const char* recId, const char* jobId, int restartScheduler, int missed) {
  return update_after_run(table_kind::hourly, recId, jobId, restartScheduler, missed);
}

int UpdateDailyRecord(const char* recId, const char* jobId, int restartScheduler, int missed) {
  return update_after_run(table_kind::daily, recId, jobId, restartScheduler, missed);
}

int UpdateWeeklyRecord(const char* recId, const char* jobId, int restartScheduler, int missed) {
  return update_after_run(table_kind::weekly, recId, jobId, restartScheduler, missed);
}

int UpdateMonthlyRecord(const char* recId, const char* jobId, int restartScheduler, int missed) {
  return update_after_run(table_kind::monthly, recId, jobId, restartScheduler, missed);
}

int UpdateOneTimeRecord(const char* recId, const char* jobId, int restartScheduler, int missed) {
  return update_after_run(table_kind::one_time, recId, jobId, restartScheduler, missed);
}

}  // namespace qr::planner
