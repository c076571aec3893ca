// Adding schedules, and the numbering of the schedule rows.

#include <cstring>

#include "catalog/column_text.h"
#include "catalog/locked_write.h"
#include "platform/xbase/codes.h"
#include "scheduler/job_id.h"
#include "scheduler/key_use.h"
#include "scheduler/planner_codes.h"
#include "scheduler/qrplanner.h"
#include "scheduler/schedule_numbers.h"
#include "scheduler/schedule_registration.h"
#include "scheduler/schedule_store.h"
#include "scheduler/schedule_values.h"
#include "scheduler/scheduler_hooks.h"

namespace qr::planner {
namespace {

// Turns a request for a new schedule into a row of the schedule table, and keeps the rows' SCH_ID
// numbers. Each Add function packs its arguments into a schedule_values and passes it to
// add_schedule, which checks key and values, appends the row under the table's lock, settles the
// registration record, hands the key back and asks for a restart. RenumberSchedules is a separate
// pass that closes gaps in the numbers. Both numbering functions select through this filter, so
// deleted rows and the 'del_info' row never count.
constexpr std::string_view numbered_rows = ".NOT.DELETED().AND.REC_ID # 'del_info'";

// The new row: its number and first run, the client's values, everything else blank.
int fill_new_row(catalog::catalog_table& row, const schedule_values& v, std::string_view key,
                 int64_t number, int quorvigil) {
  const schedule_stamp next = first_run(v);
  // A first run whose time has already come goes in as queued, not waiting.
  const schedule_status status =
      IsStartTimeReached(next) ? schedule_status::queued : schedule_status::waiting;
  // The chain stops at the first column that fails, and every failure, a code from write_values
  // included, becomes append_failed. SORT starts out equal to SCH_ID.
  const bool ok = write_values(row, v) == code::success &&
                  row.set_integer(sched::sch_id, number) == xbase::code::success &&
                  row.set_integer(sched::sort, number) == xbase::code::success &&
                  row.set_text(sched::rec_id, key) == xbase::code::success &&
                  row.set_text(sched::lst_run, " ") == xbase::code::success &&
                  row.set_text(sched::save_runtm, " ") == xbase::code::success &&
                  row.set_text(sched::nxt_run, FormatScheduleTime(next)) == xbase::code::success &&
                  row.set_integer(sched::status, status_value(status)) == xbase::code::success &&
                  row.set_integer(sched::lst_status, 0) == xbase::code::success &&
                  row.set_integer(sched::runnow_ind, 0) == xbase::code::success &&
                  row.set_integer(sched::qvigil_ind, quorvigil != 0) == xbase::code::success;
  return ok ? code::success : code::append_failed;
}

// `rec_id` is both input and output and needs room for 9 characters; it is written only on
// success, so after a failure the caller still has the key it passed.
int add_schedule(const schedule_values& v, char* rec_id, int quorvigil) {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  // The key buffer holds 9 characters: a longer text is no key.
  if (rec_id == nullptr ||
      !is_job_key(std::string_view(rec_id, ::strnlen(rec_id, job_key_length + 1)),
                  job_key_form::made))
    return code::bad_job_key;
  // Checked before the lock is taken, so a refused request leaves the table untouched.
  if (const int rc = check_values(v); rc != code::success) return rc;
  catalog::catalog_table& t = store.schedule();
  std::string key(rec_id, job_key_length);
  // The highest number is read and the row appended under one lock, so that no other writer taking
  // this lock can be given the same number in between.
  const int rc = catalog::under_lock(t, [&] {
    int64_t highest = 0;
    NextScheduleId(highest);
    // Starts as duplicate_row so that the loop is entered. Attempt 0 uses the caller's key,
    // attempts 1 and 2 fresh ones; any other result ends the loop at once.
    int appended = catalog::code::duplicate_row;
    // A key that another row holds already: the schedule gets a fresh one.
    for (int attempt = 0; attempt < 3 && appended == catalog::code::duplicate_row; ++attempt) {
      if (attempt > 0) key = fresh_job_key();
      appended = catalog::append_row(t, [&](catalog::catalog_table& row) {
        return fill_new_row(row, v, key, highest + 1, quorvigil);
      });
    }
    return appended;
  });
  // Three duplicates in a row reach the caller as append_failed, since duplicate_row is not among
  // the documented results.
  if (rc != code::success) return rc == catalog::code::duplicate_row ? code::append_failed : rc;
  // Within the same hold as the row, so that no run finds the row without its record. A row
  // added for no one has none: a record a former row of the key left never applies to it.
  if (!registration_pending()) {
    forget_registration(key);
  } else if (!record_pending_registration(key, v.script)) {
    // The row is already in the table here, so it is taken out again by its key rather than left
    // without its record.
    delete_matching(t, key_filter(key), {}, sched::rec_id, sched::delete_ind);
    return code::append_failed;
  }
  std::memcpy(rec_id, key.data(), job_key_length);
  rec_id[job_key_length] = '\0';
  request_restart();
  return code::done;
}

}  // namespace

// Gives the highest number in use, not the next one: add_schedule adds the 1. The descending sort
// puts it in the first row.
int NextScheduleId(int64_t& highest) {
  highest = 0;
  std::vector<uint32_t> rows;
  catalog::catalog_table& t = schedule_store::instance().schedule();
  const int rc = select_rows(t, numbered_rows, "DESCEND(SCH_ID)", {}, rows);
  // Taken as no numbered row: `highest` stays 0 and the first schedule gets number 1.
  if (rc == code::failed) return code::success;
  if (rc != code::done) return rc == code::query_refused ? code::query_refused : rc;
  if (t.data().go(rows.front()) != xbase::code::success) return code::query_not_made;
  highest = t.integer(sched::sch_id);
  return code::success;
}

// Numbers the rows without gaps in their present order; rows that share a number go on sharing
// one. For example 1, 3, 3, 7 become 1, 2, 2, 3.
int RenumberSchedules() {
  catalog::catalog_table& t = schedule_store::instance().schedule();
  std::vector<uint32_t> rows;
  const int found = select_rows(t, numbered_rows, "ASCEND(SCH_ID)", {}, rows);
  // Unlike in NextScheduleId, a selection without rows is not turned into success; its code goes
  // back as it is.
  if (found != code::done) return found;
  const int rc = catalog::under_lock(t, [&] {
    int64_t counter = 0, previous = 0;
    for (uint32_t r : rows) {
      if (t.data().go(r) != xbase::code::success) return code::failed;
      // Read before the column is overwritten: `previous` must hold the old number, as comparing
      // with the new one would split rows that share a number.
      const int64_t old = t.integer(sched::sch_id);
      if (old != previous) ++counter;
      if (t.set_integer(sched::sch_id, counter) != xbase::code::success) return code::failed;
      previous = old;
    }
    return code::success;
  });
  return rc == code::success ? code::done : rc;
}

int AddOneTimeRecord(const char* name, int64_t start, char* recId, const char* scriptPath,
                     int overwrite, int oneTime, int quorvigil) {
  const table_kind kind = oneTime != 0 ? table_kind::one_time : table_kind::unflagged_one_time;
  return add_schedule(make_values(kind, name, start, scriptPath, overwrite), recId, quorvigil);
}

int AddHourlyRecord(const char* name, int64_t start, char* recId, int hours, const char* scriptPath,
                    int overwrite, int quorvigil) {
  schedule_values v = make_values(table_kind::hourly, name, start, scriptPath, overwrite);
  v.hours = hours;
  return add_schedule(v, recId, quorvigil);
}

int AddDailyRecord(const char* name, int64_t start, char* recId, int days, const char* scriptPath,
                   int overwrite, int quorvigil) {
  schedule_values v = make_values(table_kind::daily, name, start, scriptPath, overwrite);
  v.days = days;
  return add_schedule(v, recId, quorvigil);
}

int AddWeeklyRecord(const char* name, int64_t start, char* recId, int weeks, const char* scriptPath,
                    int overwrite, int sunday, int monday, int tuesday, int wednesday, int thursday,
                    int friday, int saturday, int quorvigil) {
  schedule_values v = make_values(table_kind::weekly, name, start, scriptPath, overwrite);
  v.weeks = weeks;
  // Sunday first, the order in which the weekly rule looks up a weekday's flag.
  v.weekdays = {sunday, monday, tuesday, wednesday, thursday, friday, saturday};
  return add_schedule(v, recId, quorvigil);
}

int AddMonthlyRecord(const char* name, int64_t start, char* recId, int dayOfMonth, int months,
                     const char* scriptPath, int overwrite, int quorvigil) {
  schedule_values v = make_values(table_kind::monthly, name, start, scriptPath, overwrite);
  // May exceed a month's length: NextMonthlyRun clamps it, so 31 gives 30 in April.
  v.day_of_month = dayOfMonth;
  v.months = months;
  return add_schedule(v, recId, quorvigil);
}

}  // namespace qr::planner
