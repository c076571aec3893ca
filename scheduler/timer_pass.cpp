// The timer thread's passes: missed and interrupted runs at the first start, due runs on
// every pass.

#include "scheduler/timer_pass.h"

#include <string>
#include <vector>

#include "catalog/locked_write.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/expression.h"
#include "scheduler/after_run.h"
#include "scheduler/job_id.h"
#include "scheduler/planner_clock.h"
#include "scheduler/planner_codes.h"
#include "scheduler/schedule_kinds.h"
#include "scheduler/schedule_numbers.h"
#include "scheduler/schedule_store.h"
#include "scheduler/schedule_time.h"

namespace qr::planner {
namespace {

// A run is missed once it is more than this late when the scheduler first looks.
constexpr int64_t missed_grace_seconds = 60;

// Row filter for mark_missed. A blank NXT_RUN sorts before any date and would pass the text
// comparison with the cut-off, so rows whose stamp does not parse are dropped here.
bool has_next_run(const catalog::catalog_table& row) {
  return parse_schedule_stamp(row.trimmed(sched::nxt_run)).valid();
}

// The lock covers one row's change, not the whole pass.
int write_row(catalog::catalog_table& t, const catalog::row_filler& change) {
  return catalog::under_lock(t, [&] { return catalog::change_row(t, change); });
}

// A REC_TYPE that matches no known kind is handled as a one-time schedule.
table_kind kind_of(const catalog::catalog_table& row) {
  return stored_kind(row.integer(sched::rec_type)).value_or(table_kind::one_time);
}

void mark_missed(catalog::catalog_table& t) {
  // The comparison is made on text, so it relies on stamps that sort in time order. At 10:00 the
  // cut-off is 09:59: a run due at 09:59 or earlier is selected, one due at 10:00 is left for
  // queue_due_schedules.
  const std::string cut_off =
      xbase::quote_literal(FormatScheduleTime(now() - missed_grace_seconds));
  std::vector<uint32_t> rows;
  select_rows(t,
              ".NOT.DELETED().AND.NXT_RUN <= " + cut_off +
                  ".AND.(STATUS = 6.OR.STATUS = 9.OR.STATUS = 10)",
              {}, has_next_run, rows);
  // Record numbers are collected before anything is written, because the loop changes the fields
  // the selection tests. Each row is sought again, since the update of the previous one may have
  // moved the table.
  for (uint32_t r : rows) {
    if (t.data().go(r) != xbase::code::success) continue;
    const table_kind kind = kind_of(t);
    const std::string key = t.trimmed(sched::rec_id);
    const std::string due = t.trimmed(sched::nxt_run);
    // LST_RUN receives the time the run was due, not the present time.
    write_row(t, [&](catalog::catalog_table& row) {
      return row.set_integer(sched::lst_status, status_value(schedule_status::missed)) ==
                         xbase::code::success &&
                     row.set_text(sched::lst_run, due) == xbase::code::success
                 ? code::success
                 : code::failed;
    });
    // Runs after the miss is recorded. The last argument is 1 for a missed run and 0 for an
    // interrupted one.
    update_after_run(kind, key.c_str(), std::string(key_no_run).c_str(), 0, 1);
  }
}

// Running, or holding a result the after-run update never consumed: a run the service's end
// cut short. (A row at rest is waiting, paused, queued or without a run ahead.)
void move_interrupted_on(catalog::catalog_table& t) {
  std::vector<uint32_t> rows;
  select_rows(t,
              ".NOT.DELETED().AND.(STATUS = 1.OR.STATUS = 2.OR.STATUS = 3.OR.STATUS = 8)", {},
              {}, rows);
  for (uint32_t r : rows) {
    if (t.data().go(r) != xbase::code::success) continue;
    const int64_t schedule_number = t.integer(sched::sch_id);
    const table_kind kind = kind_of(t);
    const std::string key = t.trimmed(sched::rec_id);
    std::vector<uint32_t> others;
    // The interrupted row cannot match itself, as its status is 1, 2, 3 or 8. The query is made
    // anew for each row, so it sees what earlier updates in this loop did to the same schedule.
    const bool has_waiting_row =
        select_rows(t,
                    ".NOT.DELETED().AND.SCH_ID = " + std::to_string(schedule_number) +
                        ".AND.(STATUS = 9.OR.STATUS = 6)",
                    {}, {}, others) == code::done;
    if (!has_waiting_row) {
      update_after_run(kind, key.c_str(), std::string(key_no_run).c_str(), 0, 0);
      continue;
    }
    // The query above may have left the table on another record; without this seek the mark could
    // land on the wrong row.
    if (t.data().go(r) != xbase::code::success) continue;
    write_row(t, [](catalog::catalog_table& row) {
      return row.set_integer(sched::delete_ind, 1) == xbase::code::success ? code::success
                                                                           : code::failed;
    });
  }
  // Takes every row marked for deletion, not just those marked above, except rows with status 6 (#
  // is "not equal"). Schedules are renumbered only when this returns code::done.
  if (delete_matching(t, ".NOT.DELETED().AND.DELETE_IND = 1.AND.STATUS # 6", {}, sched::rec_id,
                      sched::delete_ind) == code::done)
    RenumberSchedules();
}

}  // namespace

// Missed runs go first, so the search for another waiting row in move_interrupted_on sees the
// schedules after they were moved on.
void mark_missed_and_interrupted() {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  catalog::catalog_table& t = store.schedule();
  if (!t.is_open()) return;
  mark_missed(t);
  move_interrupted_on(t);
}

waiting_pass queue_due_schedules() {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  catalog::catalog_table& t = store.schedule();
  waiting_pass pass;
  if (!t.is_open()) return pass;
  std::vector<uint32_t> rows;
  // Ascending order lets the walk stop at the first run still ahead.
  select_rows(t, ".NOT.DELETED().AND.STATUS = 9", "ASCEND(NXT_RUN)", {}, rows);
  const int64_t present = now();
  for (uint32_t r : rows) {
    if (t.data().go(r) != xbase::code::success) continue;
    const schedule_stamp next = parse_schedule_stamp(t.trimmed(sched::nxt_run));
    const int64_t at = instant_of(next);
    // Skipped rather than ending the walk: unreadable stamps can sort ahead of rows that are due.
    if (!next.valid() || at == no_time) {
      ++pass.unreadable;
      continue;
    }
    // With the present at 10:00 and runs at 09:50, 10:00, 10:30 and 11:00, the first two are
    // queued, next becomes 10:30 and the last is not read. If no run lies ahead, next stays empty.
    if (at > present) {
      pass.next = at;
      break;
    }
    write_row(t, [](catalog::catalog_table& row) {
      return row.set_integer(sched::status, status_value(schedule_status::queued)) ==
                     xbase::code::success
                 ? code::success
                 : code::failed;
    });
  }
  std::vector<uint32_t> queued;
  // Asked of the table rather than counted in the loop, so rows queued by an earlier pass or
  // carrying a RUNNOW_IND of 1 or 2 also make the pass due.
  pass.due = select_rows(t,
                         ".NOT.DELETED().AND.(STATUS = 6.OR.STATUS = 10.OR.RUNNOW_IND = 1.OR."
                         "RUNNOW_IND = 2)",
                         {}, {}, queued) == code::done;
  return pass;
}

}  // namespace qr::planner
