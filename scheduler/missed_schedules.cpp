// Missed schedules: those recorded missed since the scheduler last stopped, turned into
// run-now requests on demand.

#include "catalog/locked_write.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/expression.h"
#include "scheduler/planner_codes.h"
#include "scheduler/qrplanner.h"
#include "scheduler/schedule_kinds.h"
#include "scheduler/schedule_store.h"
#include "scheduler/schedule_time.h"
#include "scheduler/scheduler_hooks.h"

namespace qr::planner {

int CheckForMissedSchedules() {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  catalog::catalog_table& t = store.schedule();
  catalog::table_query& missed = store.missed_set();
  missed.free();
  // The stop row: the first row numbered 0 that holds a stop time (the pack marker, numbered
  // 0 as well, holds none). The time comes from the table, so only a well-formed time becomes
  // part of the query.
  const row_test holds_time = [](const catalog::catalog_table& row) {
    return parse_schedule_stamp(row.trimmed(sched::lst_run)).valid();
  };
  std::vector<uint32_t> rows;
  const int stop = select_rows(t, ".NOT.DELETED().AND.SCH_ID = 0", {}, holds_time, rows);
  if (stop == code::failed) return code::end;
  if (stop != code::done || t.data().go(rows.front()) != xbase::code::success) return code::failed;
  const schedule_stamp stopped = parse_schedule_stamp(t.trimmed(sched::lst_run));
  const std::string since = xbase::quote_literal(FormatScheduleTime(stopped));
  // The brackets keep deleted rows out of both branches.
  const std::string filter = ".NOT.DELETED().AND.((NXT_RUN >= " + since +
                             ".AND.STATUS = 5).OR.(LST_RUN >= " + since + ".AND.LST_STATUS = 5))";
  const int rc = missed.start(t, filter);
  if (rc == catalog::code::row_found) return code::done;
  missed.free();
  return rc == catalog::code::no_row ? code::end : code::failed;
}

int RunMissedSchedules() {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  catalog::table_query& missed = store.missed_set();
  if (!missed.active()) return code::done;
  catalog::catalog_table& t = store.schedule();
  // The set's rows, taken before any of them changes.
  std::vector<uint32_t> rows;
  for (int rc = missed.top(); rc == xbase::code::success; rc = missed.skip())
    rows.push_back(t.data().recno());
  missed.free();
  catalog::under_lock(t, [&] {
    for (uint32_t r : rows) {
      if (t.data().go(r) != xbase::code::success) continue;
      const bool no_status = t.integer(sched::status) == status_value(schedule_status::none);
      catalog::change_row(t, [&](catalog::catalog_table& row) {
        return row.set_integer(sched::runnow_ind, no_status ? 2 : 1) == xbase::code::success &&
                       row.set_integer(sched::status, status_value(schedule_status::queued)) ==
                           xbase::code::success
                   ? code::success
                   : code::failed;
      });
    }
    return code::success;
  });
  if (!rows.empty()) wake_job_runner();
  request_restart();
  set_schedule_changed();
  return code::done;
}

}  // namespace qr::planner
