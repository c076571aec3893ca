// Listing schedules, and deleting schedules and the log rows of a run.

#include <cstring>

#include "catalog/column_text.h"
#include "catalog/locked_write.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/expression.h"
#include "scheduler/display_time.h"
#include "scheduler/planner_codes.h"
#include "scheduler/qrplanner.h"
#include "scheduler/schedule_kinds.h"
#include "scheduler/schedule_numbers.h"
#include "scheduler/schedule_registration.h"
#include "scheduler/schedule_store.h"
#include "scheduler/scheduler_hooks.h"

namespace qr::planner {
namespace {

// Copies at most eight characters and then a NUL, so `out` must have room for nine bytes. A longer
// key is cut at eight.
void put_key(char* out, std::string_view key) {
  const size_t n = std::min(key.size(), size_t(8));
  std::memcpy(out, key.data(), n);
  out[n] = '\0';
}

// The next key of a cursor over the schedule rows in one state, by next run.
int next_key_in_state(cursor& c, schedule_status status, char* rec_id) {
  catalog::catalog_table& t = schedule_store::instance().schedule();
  const int rc = c.next(t, ".NOT.DELETED().AND.STATUS = " + std::to_string(status_value(status)),
                        "ASCEND(NXT_RUN)");
  // The key is written only when a row was found; at the end of the list or on an error the
  // caller's buffer keeps what it held. With a null buffer the cursor is still asked for its next
  // row.
  if (rc == code::done && rec_id != nullptr) put_key(rec_id, t.trimmed(sched::rec_id));
  return rc;
}

}  // namespace

// Gives one schedule per call, in the SORT order that ApplyScheduleSort writes. The place in the
// list is kept in the caller's own cursor, so a caller repeats the call until the code is no
// longer done.
int DisplayQueue(DisplayQueueInfo& info, caller_context caller) {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  // A poll for changes answers from the change flag alone: it fills in no schedule and leaves the
  // listing cursor where it was.
  if (info.checkForChanges != 0) {
    info.changeInd = schedule_changed();
    return code::done;
  }
  catalog::catalog_table& t = store.schedule();
  const int rc =
      store.cursors(caller).queue.next(t, ".NOT.DELETED().AND.REC_ID # 'del_info'", "ASCEND(SORT)");
  if (rc != code::done) return rc;
  catalog::put_record_text(info.name, t.trimmed(sched::sch_name), sizeof info.name - 1);
  catalog::put_record_text(info.lastRun, t.trimmed(sched::lst_run), sizeof info.lastRun - 1);
  catalog::put_record_text(info.nextRun, t.trimmed(sched::nxt_run), sizeof info.nextRun - 1);
  put_key(info.recId, t.trimmed(sched::rec_id));
  info.status = int32_t(t.integer(sched::status));
  info.lastStatus = int32_t(t.integer(sched::lst_status));
  info.recType = int32_t(t.integer(sched::rec_type));
  info.changeInd = schedule_changed();
  return code::done;
}

// Each call gives the key of the next missed schedule, earliest next run first. The key listings
// have a cursor each, so walking one does not move another.
int GetMissedBackups(char* recId, caller_context caller) {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  return next_key_in_state(store.cursors(caller).missed, schedule_status::missed, recId);
}

int GetQueuedBackups(char* recId, caller_context caller) {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  return next_key_in_state(store.cursors(caller).queued, schedule_status::queued, recId);
}

// Walks the same rows in the same order as GetQueuedBackups, but through a separate cursor, so the
// two can be in progress together.
int GetNextQueuedBackup(char* recId, caller_context caller) {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  const int rc =
      next_key_in_state(store.cursors(caller).next_queued, schedule_status::queued, recId);
  // Negative codes are folded into code::failed here; GetQueuedBackups passes them on as they are.
  return rc < 0 ? code::failed : rc;
}

// Starts the store's single generic query with the caller's filter and sort, null counting as
// empty. A temporary relation tries both first, so that a refused filter and a refused sort can be
// told apart by their codes.
int QueryScheduleTable(const char* filter, const char* sort) {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  catalog::table_query& q = store.generic_query();
  // The previous generic query is freed before any check, so a call that is refused does not leave
  // the old one in place.
  q.free();
  catalog::catalog_table& t = store.schedule();
  if (!t.is_open()) return code::query_not_made;
  xbase::relation probe;
  if (probe.init(t.data(), &t.index()) != xbase::code::success) return code::query_not_made;
  if (probe.set_query(filter != nullptr ? filter : "") != xbase::code::success)
    return code::query_refused;
  if (probe.set_sort(sort != nullptr ? sort : "") != xbase::code::success)
    return code::sort_refused;
  probe.free();
  const int rc = q.start(t, filter != nullptr ? filter : "", sort != nullptr ? sort : "");
  // The catalog's codes are translated: a first row gives code::success, not code::done, and an
  // empty result gives code::failed.
  if (rc == catalog::code::row_found) return code::success;
  return rc == catalog::code::no_row ? code::failed : rc;
}

int DeleteSchedule(const char* recId) {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  const std::string filter = key_filter(recId != nullptr ? recId : "");
  // An empty filter means the key was unusable, a null one included, so the call stops before
  // anything is deleted.
  if (filter.empty()) return code::failed;
  const int rc = delete_matching(store.schedule(), filter, {}, sched::rec_id, sched::delete_ind);
  if (rc != code::done) return rc;
  // Only once the row is gone are its registration dropped, the other rows renumbered and the
  // timer armed again. RenumberSchedules reports code::failed when no row is left, which is normal
  // after the last schedule is deleted, so its result does not decide this one.
  forget_registration(recId);
  RenumberSchedules();
  request_restart();
  return code::done;
}

// Works on the log table alone, so no registration, schedule number or timer is touched.
int DeleteScheduleLog(const char* recId) {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  const std::string filter = key_filter(recId != nullptr ? recId : "");
  if (filter.empty()) return code::failed;
  return delete_matching(store.logs(), filter, {}, slog::rec_id, slog::lst_status);
}

// Finds the key of a log row from what a listing shows of it: name, kind, run time and status.
// `recType` and `status` are only read, although they are references.
int GetScheduleLogRecID(const char* name, const char* runTime, int& recType, int& status,
                        char* recId) {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  std::string stored;
  // LST_RUN is compared as stored text, so the displayed time must first be turned into the stored
  // form. A time that cannot be converted ends the search.
  if (StoredTimeFromDisplay(runTime != nullptr ? runTime : "", stored) != code::done)
    return code::failed;
  catalog::catalog_table& logs = store.logs();
  const std::string filter = ".NOT.DELETED().AND.REC_TYPE = " + std::to_string(recType) +
                             ".AND.LST_RUN = " + xbase::quote_literal(stored) +
                             ".AND.LST_STATUS = " + std::to_string(status);
  const std::string wanted = name != nullptr ? name : "";
  std::vector<uint32_t> rows;
  // The name is left to the row test and kept out of the filter text. When several rows match, the
  // first one selected supplies the key.
  const int rc = select_rows(
      logs, filter, {},
      [&](const catalog::catalog_table& row) { return column_is(row, slog::sch_name, wanted); },
      rows);
  if (rc != code::done) return rc;
  // The selection yields row numbers only, so the table has to be moved to the row before its key
  // can be read.
  if (logs.data().go(rows.front()) != xbase::code::success) return code::failed;
  if (recId != nullptr) put_key(recId, logs.trimmed(slog::rec_id));
  return code::done;
}

}  // namespace qr::planner
