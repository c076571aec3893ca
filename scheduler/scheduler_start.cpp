// Starting and stopping the scheduler: the exported entry points.

#include <vector>

#include "catalog/locked_write.h"
#include "platform/xbase/codes.h"
#include "scheduler/engine_control.h"
#include "scheduler/planner_clock.h"
#include "scheduler/planner_codes.h"
#include "scheduler/qrplanner.h"
#include "scheduler/schedule_store.h"
#include "scheduler/schedule_time.h"
#include "scheduler/scheduler_threads.h"

namespace qr::planner {

// The job runner loads this once at the start of each batch, so a newly stored pointer is used
// from the next batch on; until something stores one, the runner gets null.
std::atomic<engine_control*> m_pEngine{nullptr};

int StartScheduler(void*) { return scheduler_threads::instance().start(); }

int StopScheduler() {
  // Must come before the store is held: this joins the timer thread, whose pass works on the same
  // tables, so joining it under the hold could wait for ever.
  scheduler_threads::instance().stop_timer();
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  catalog::catalog_table& t = store.schedule();
  // The stop row is numbered 0 like the pack marker, which it is not.
  std::vector<uint32_t> rows;
  // Here failed means that no row matched, and a stop row is appended below; a code other than
  // these two ends the call.
  const int found =
      select_rows(t, ".NOT.DELETED().AND.SCH_ID = 0.AND.REC_ID # 'del_info'", {}, {}, rows);
  if (found != code::done && found != code::failed) return code::failed;
  const auto stamp = [](catalog::catalog_table& row) {
    return row.set_integer(sched::sch_id, 0) == xbase::code::success &&
                   row.set_text(sched::lst_run, FormatScheduleTime(now())) ==
                       xbase::code::success
               ? code::success
               : code::failed;
  };
  if (found == code::failed) return catalog::append_locked(t, stamp) == code::success
                                        ? code::done
                                        : code::failed;
  // An existing stop row is stamped anew, so repeated stops reuse it instead of adding rows.
  if (t.data().go(rows.front()) != xbase::code::success) return code::failed;
  return catalog::under_lock(t, [&] { return catalog::change_row(t, stamp); }) == code::success
             ? code::done
             : code::failed;
}

// Ends the job runner as well and writes no stop row. The next StartScheduler goes through the
// whole first start again, missed runs included.
void EndScheduler() { scheduler_threads::instance().shutdown(); }

}  // namespace qr::planner
