// The schedule log: appending, deleting and listing SCHLOGS.DBF rows.

#include "scheduler/schedule_log.h"

#include <string>

#include "catalog/column_text.h"
#include "catalog/locked_write.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/expression.h"
#include "scheduler/display_time.h"
#include "scheduler/planner_codes.h"
#include "scheduler/qrplanner.h"
#include "scheduler/schedule_store.h"

namespace qr::planner {
namespace {

// In xBase `#` means "not equal": deleted rows and the row keyed 'del_info' stay out of the
// listing of names.
constexpr std::string_view live_log_rows = ".NOT.DELETED().AND.REC_ID # 'del_info'";

// The log rows of one kind; the name is compared in C++ (column_is), so that no name, whatever
// its quotes, becomes part of a query.
std::string kind_filter(int rec_type) {
  return ".NOT.DELETED().AND.REC_TYPE = " + std::to_string(rec_type);
}

// The test owns a copy of the name, so it stays usable after the caller's view has ended.
row_test named(std::string_view name) {
  return [name = std::string(name)](const catalog::catalog_table& t) {
    return column_is(t, slog::sch_name, name);
  };
}

}  // namespace

int AppendScheduleLog(std::string_view name, std::string_view last_run, int rec_type, int status,
                      std::string_view rec_id) {
  catalog::catalog_table& logs = schedule_store::instance().logs();
  const auto put = [&](catalog::catalog_table& row) {
    // The chain stops at the first column that refuses its value, and the append is then reported
    // as failed.
    const bool ok = row.set_integer(slog::rec_type, rec_type) == xbase::code::success &&
                    set_fitted_text(row, slog::sch_name, name) == xbase::code::success &&
                    row.set_text(slog::lst_run, last_run) == xbase::code::success &&
                    row.set_integer(slog::lst_status, status) == xbase::code::success &&
                    row.set_text(slog::rec_id, rec_id) == xbase::code::success;
    return ok ? code::success : code::append_failed;
  };
  const int rc = catalog::append_locked(logs, put);
  // A duplicate row is reported as a failed append; the lock, start and unlock codes pass through
  // unchanged.
  return rc == code::success                  ? code::done
         : rc == catalog::code::duplicate_row ? code::append_failed
                                              : rc;
}

// With `one` zero, the log rows of this name and kind are deleted, and `lastRun` and `status` are
// ignored. Otherwise both narrow the filter: kind 1 with status 2 adds the stored run time and
// LST_STATUS = 2 to REC_TYPE = 1.
int DeleteSchLogRecord(const char* name, const char* lastRun, int& recType, int& status, int one) {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  catalog::catalog_table& logs = store.logs();
  std::string filter = kind_filter(recType);
  if (one != 0) {
    std::string stored;
    if (StoredTimeFromDisplay(lastRun != nullptr ? lastRun : "", stored) != code::done)
      return code::failed;
    filter += ".AND.LST_RUN = " + xbase::quote_literal(stored) +
              ".AND.LST_STATUS = " + std::to_string(status);
  }
  const int rc = delete_matching(logs, filter, named(name != nullptr ? name : ""), slog::rec_id,
                                 slog::lst_status);
  // A refused filter is reported as a query that could not be made, so callers see one code for
  // both cases.
  return rc == code::query_refused ? code::query_not_made : rc;
}

// Serves two listings, one row per call. Mode 1 walks the distinct pairs of name and kind; any
// other mode walks the runs of the pair given in `info`, from the highest LST_RUN down. Each has
// its own cursor, so a client can list the runs of one pair while still stepping through the
// pairs.
int DisplayLogs(DisplayQueueInfo& info, caller_context caller) {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  listing_cursors& c = store.cursors(caller);
  catalog::catalog_table& logs = store.logs();
  if (info.mode == 1) {
    // Each (name, kind) pair once: rows of the pair returned last are passed over. Names that
    // differ only in case stay apart, as the listing of one schedule's runs tells them apart.
    const row_test new_pair = [&](const catalog::catalog_table& t) {
      return !(t.trimmed(slog::sch_name) == c.last_log_name &&
               t.integer(slog::rec_type) == c.last_log_type);
    };
    // The sort puts equal pairs next to each other, which is why remembering just the last pair is
    // enough: rows A/1, A/1, A/2, B/1 come back as A/1, A/2, B/1. With another order, pairs could
    // be returned twice.
    const int rc =
        c.log_names.next(logs, live_log_rows, "ASCEND(SCH_NAME)+ASCEND(STR(REC_TYPE))", new_pair);
    if (rc != code::done) {
      // The remembered pair is cleared when the walk ends or fails. Otherwise a log holding a
      // single pair would have that pair passed over by the next listing.
      c.last_log_name = " ";
      c.last_log_type = 0;
      return rc;
    }
    c.last_log_name = logs.trimmed(slog::sch_name);
    c.last_log_type = int(logs.integer(slog::rec_type));
    catalog::put_record_text(info.name, c.last_log_name);
    catalog::put_record_text(info.recId, logs.trimmed(slog::rec_id));
    info.recType = c.last_log_type;
    return code::done;
  }
  const std::string name = std::string(catalog::record_text(info.name));
  const int rc = c.log_runs.next(logs, kind_filter(info.recType), "DESCEND(LST_RUN)", named(name));
  if (rc != code::done) return rc;
  catalog::put_record_text(info.lastRun, logs.trimmed(slog::lst_run));
  catalog::put_record_text(info.recId, logs.trimmed(slog::rec_id));
  info.lastStatus = int(logs.integer(slog::lst_status));
  return code::done;
}

// Selects the same rows as the run listing of DisplayLogs, but asks for no order, gives only the
// key and keeps its place in a cursor of its own.
int GetScheduleLogRecIDs(DisplayQueueInfo& info, caller_context caller) {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  listing_cursors& c = store.cursors(caller);
  const std::string name = std::string(catalog::record_text(info.name));
  const int rc = c.log_ids.next(store.logs(), kind_filter(info.recType), {}, named(name));
  if (rc != code::done) return rc;
  catalog::put_record_text(info.recId, store.logs().trimmed(slog::rec_id));
  return code::done;
}

int ApplyScheduleSort() {
  schedule_store& store = schedule_store::instance();
  // The column number is the index into this array, so the order of the entries is part of the
  // interface. Column 4 with a zero `sort_ascending` gives DESCEND(NXT_RUN); names are put in
  // upper case so that case does not affect their order.
  static constexpr const char* keys[] = {"UPPER(SCH_NAME)", "REC_TYPE", "LST_RUN",
                                         "LST_STATUS",      "NXT_RUN",  "STATUS"};
  if (store.sort_column < 0 || store.sort_column >= int(std::size(keys)))
    return code::query_refused;
  const std::string order = std::string(store.sort_ascending != 0 ? "ASCEND(" : "DESCEND(") +
                            keys[store.sort_column] + ")";
  catalog::catalog_table& schedule = store.schedule();
  std::vector<uint32_t> rows;
  // The row numbers are collected before the first write, so SORT is not rewritten in the middle
  // of a walk over the same table.
  const int found =
      select_rows(schedule, ".NOT.DELETED().AND.REC_ID # 'del_info'", order, {}, rows);
  // No matching row means there is nothing to number, which counts as done.
  if (found == code::failed) return code::done;
  if (found != code::done) return found;
  const int rc = catalog::under_lock(schedule, [&] {
    int64_t position = 0;
    // DisplayQueue lists by ascending SORT, so the position written here is the row's place in the
    // list.
    for (uint32_t r : rows) {
      if (schedule.data().go(r) != xbase::code::success ||
          schedule.set_integer(sched::sort, position++) != xbase::code::success)
        return code::failed;
    }
    return code::success;
  });
  return rc == code::success ? code::done : rc;
}

int SortScheduleTable(int column, int ascending) {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  // The choice is kept in the store, where ApplyScheduleSort reads it, so a later call numbers the
  // rows in the same order again.
  store.sort_column = column;
  store.sort_ascending = ascending;
  ApplyScheduleSort();
  return code::done;
}

}  // namespace qr::planner
