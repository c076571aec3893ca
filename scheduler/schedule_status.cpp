// A schedule's status: the clients' requests (run now, pause, release), the job runner's
// states, and a schedule's settings for the schedule editor.

#include "scheduler/schedule_status.h"

#include <climits>

#include "catalog/column_text.h"
#include "scheduler/after_run.h"
#include "catalog/locked_write.h"
#include "platform/xbase/codes.h"
#include "scheduler/planner_clock.h"
#include "scheduler/planner_codes.h"
#include "scheduler/qrplanner.h"
#include "scheduler/schedule_kinds.h"
#include "scheduler/schedule_store.h"
#include "scheduler/schedule_time.h"
#include "scheduler/scheduler_hooks.h"

namespace qr::planner {
namespace {

// Changes the given columns of the table's current row, all under one lock. The caller must have
// moved to the row first; the first column refused ends the change.
int write_columns(catalog::catalog_table& t, const std::vector<std::pair<int, int64_t>>& numbers,
                  const std::vector<std::pair<int, std::string>>& texts = {}) {
  return catalog::under_lock(t, [&] {
    return catalog::change_row(t, [&](catalog::catalog_table& row) {
      for (const auto& [column, value] : numbers)
        if (row.set_integer(column, value) != xbase::code::success) return code::failed;
      for (const auto& [column, value] : texts)
        if (row.set_text(column, value) != xbase::code::success) return code::failed;
      return code::success;
    });
  });
}

// A release: the row waits again, or, when its next run passed while it was paused, that run
// is recorded missed and the row moves on. Gives the status to store.
int release(catalog::catalog_table& t, const std::string& rec_id) {
  const std::string next_text = t.trimmed(sched::nxt_run);
  const schedule_stamp next = parse_schedule_stamp(next_text);
  const std::optional<table_kind> kind = stored_kind(t.integer(sched::rec_type));
  const bool one_time = kind == table_kind::one_time;
  if (!next.valid()) {
    // No run ahead (a one-time schedule that ran): its last run and result stay as they are.
    return status_value(one_time ? schedule_status::none : schedule_status::waiting);
  }
  const int64_t this_minute = instant_of(stamp_at(now()));
  // A next run equal to the present stamp is not missed yet: the row goes back to waiting and can
  // still run.
  if (this_minute <= instant_of(next)) return status_value(schedule_status::waiting);
  // The run that passed becomes the last run, with missed as its result. Its text was read at the
  // top, before NXT_RUN is blanked or moved on below.
  write_columns(t, {{sched::lst_status, status_value(schedule_status::missed)}},
                {{sched::lst_run, next_text}});
  // A one-time schedule has no later run to move to, so its next run is blanked and it ends with
  // status none.
  if (one_time) {
    write_columns(t, {}, {{sched::nxt_run, " "}});
    return status_value(schedule_status::none);
  }
  // Only a recurring kind has a following run to work out; a row with an unknown or unflagged kind
  // simply waits again.
  if (kind && *kind != table_kind::unflagged_one_time) {
    // The update leaves the row waiting with its key; the status is written after it.
    update_after_run(*kind, rec_id.c_str(), "zzzzzzzz", 0, 1);
    // The update may leave the table on another row. The caller writes the status to the current
    // row, so this one is looked up again by its key.
    std::vector<uint32_t> rows;
    if (select_rows(t, key_filter(rec_id), {}, {}, rows) == code::done) t.data().go(rows.front());
  }
  return status_value(schedule_status::waiting);
}

}  // namespace

// Stores a status for one schedule. `status` is also an output: a release is replaced by the state
// the row really takes, waiting or none.
int set_schedule_status(std::string_view rec_id, int& status) {
  // Accepts 1 to 10. None, 0, cannot be asked for, though a release may result in it.
  if (status < status_value(schedule_status::aborted) ||
      status > status_value(schedule_status::queued_by_client))
    return code::failed;
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  const std::string key(rec_id);
  const std::string filter = key_filter(key);
  catalog::catalog_table& t = store.schedule();
  std::vector<uint32_t> rows;
  if (filter.empty() || select_rows(t, filter, {}, {}, rows) != code::done ||
      t.data().go(rows.front()) != xbase::code::success)
    return code::failed;
  // The release is resolved before the columns are put together, since 7 itself is never stored.
  if (status == status_value(schedule_status::released)) status = release(t, key);
  std::vector<std::pair<int, int64_t>> columns{{sched::status, status}};
  // The row still holds its old status here, and that decides the mark: a one-time schedule that
  // already ran, status 0, gets 2 when it is queued, while a waiting one gets 1.
  if (status == status_value(schedule_status::queued))
    columns.push_back({sched::runnow_ind,
                       t.integer(sched::status) == status_value(schedule_status::none) ? 2 : 1});
  write_columns(t, columns);
  // These states have a run to start, so the timer must be armed again. The test sees the status
  // after a release was resolved: one that ended in none does not restart anything.
  if (status == status_value(schedule_status::queued) ||
      status == status_value(schedule_status::waiting))
    request_restart();
  // DisplayQueue hands this flag to clients, which is how they learn that their list is out of
  // date.
  set_schedule_changed();
  return code::done;
}

int UpdateScheduleStatus(const char* recId, int& status) {
  // Clients may only run a schedule now, pause it or release it.
  if (status != status_value(schedule_status::queued) &&
      status != status_value(schedule_status::paused) &&
      status != status_value(schedule_status::released))
    return code::bad_status;
  schedule_store& store = schedule_store::instance();
  // Held from the check for a running job until the new status is written, so no other holder of
  // the store can start the job in between. set_schedule_status takes the hold again, so it must
  // allow nesting on one thread.
  const store_hold hold;
  const std::string filter = key_filter(recId != nullptr ? recId : "");
  std::vector<uint32_t> rows;
  if (filter.empty() || select_rows(store.schedule(), filter, {}, {}, rows) != code::done)
    return code::failed;
  // A schedule whose job runs is the job runner's until the run is over.
  if (store.schedule().data().go(rows.front()) != xbase::code::success ||
      store.schedule().integer(sched::status) == status_value(schedule_status::running))
    return code::schedule_running;
  return set_schedule_status(recId, status);
}

// The caller sets `recId`; the remaining settings are filled from the row with that key.
int GetScheduleSettings(ScheduleSettings& s) {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  const std::string filter = key_filter(catalog::record_text(s.recId));
  catalog::catalog_table& t = store.schedule();
  std::vector<uint32_t> rows;
  if (filter.empty()) return code::not_found;
  const int rc = select_rows(t, filter, {}, {}, rows);
  // Here code::failed means that no row matched, which the caller is told as not found; other
  // codes pass through.
  if (rc == code::failed) return code::not_found;
  if (rc != code::done) return rc;
  if (t.data().go(rows.front()) != xbase::code::success) return code::query_not_made;
  // Weekly, 5 in the table, becomes 4. A one-time row without its flag, 0 in the table, becomes
  // -1.
  s.recType = int32_t(t.integer(sched::rec_type) - 1);
  catalog::put_record_text(s.name, t.trimmed(sched::sch_name), sizeof s.name - 1);
  catalog::put_record_text(s.scriptPath, t.trimmed(sched::script_pth), sizeof s.scriptPath - 1);
  const int64_t next = ParseScheduleTime(t.trimmed(sched::nxt_run));
  // The field has 32 bits, so a time past January 2038 does not fit and is reported as no next run
  // instead of wrapping round.
  s.nextRun = next >= INT32_MIN && next <= INT32_MAX ? int32_t(next) : int32_t(no_time);
  s.overwrite = t.integer(sched::ovrwrt_ind) != 0 ? 1 : 0;
  // Each kind below fills only its own fields, so these are cleared first; otherwise values
  // already in the caller's record would remain.
  s.interval = 0;
  s.dayOfMonth = 0;
  for (int32_t& d : s.dayOfWeek) d = 0;
  // An unknown REC_TYPE is treated as weekly, and a one-time row without its flag also reaches the
  // default branch.
  switch (stored_kind(t.integer(sched::rec_type)).value_or(table_kind::weekly)) {
    case table_kind::daily:
      s.interval = int32_t(t.integer(sched::num_days));
      break;
    case table_kind::hourly:
      s.interval = int32_t(t.integer(sched::num_hrs));
      break;
    case table_kind::monthly:
      s.interval = int32_t(t.integer(sched::num_mons));
      s.dayOfMonth = int32_t(t.integer(sched::day_of_mon));
      break;
    case table_kind::one_time:
      break;
    default: {
      // The columns are listed Sunday first to match `dayOfWeek`: a schedule for Monday and Friday
      // sets elements 1 and 5.
      const int flags[] = {sched::sun_ind,   sched::mon_ind, sched::tues_ind, sched::wed_ind,
                           sched::thurs_ind, sched::fri_ind, sched::sat_ind};
      for (size_t i = 0; i < 7; ++i) s.dayOfWeek[i] = int32_t(t.integer(flags[i]));
      s.interval = int32_t(t.integer(sched::num_wks));
    }
  }
  return code::done;
}

}  // namespace qr::planner
