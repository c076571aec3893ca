// Changing schedules. The state test and the rewrite happen together under the table's lock,
// so only a row still in a state that may change is rewritten.

#include "catalog/locked_write.h"
#include "platform/xbase/codes.h"
#include "scheduler/job_id.h"
#include "scheduler/planner_codes.h"
#include "scheduler/qrplanner.h"
#include "scheduler/schedule_registration.h"
#include "scheduler/schedule_store.h"
#include "scheduler/schedule_values.h"
#include "scheduler/scheduler_hooks.h"

namespace qr::planner {
namespace {

std::string numbered(int64_t number, schedule_status status) {
  return ".NOT.DELETED().AND.SCH_ID = " + std::to_string(number) +
         ".AND.STATUS = " + std::to_string(status_value(status));
}

// The timing columns that the missed rows of a schedule take over from its waiting row.
constexpr int timing_columns[] = {
    sched::sch_name, sched::num_days, sched::rec_type,  sched::sun_ind,   sched::mon_ind,
    sched::tues_ind, sched::wed_ind,  sched::thurs_ind, sched::fri_ind,   sched::sat_ind,
    sched::num_wks,  sched::num_hrs,  sched::num_mons,  sched::day_of_mon};

// Copies the name and timing of the waiting row numbered `number` to its missed rows (the
// lock held, the waiting row written). code::done when rows were changed, code::end when
// there was none, code::failed when no waiting row has the number.
int ModifyScheduleCommon(int64_t number) {
  catalog::catalog_table& t = schedule_store::instance().schedule();
  std::vector<uint32_t> rows;
  if (select_rows(t, numbered(number, schedule_status::waiting), {}, {}, rows) != code::done ||
      t.data().go(rows.front()) != xbase::code::success)
    return code::failed;
  std::vector<std::string> values;
  for (int c : timing_columns) {
    std::string value;
    t.text(c, value);
    values.push_back(value);
  }
  const int found = select_rows(t, numbered(number, schedule_status::missed), {}, {}, rows);
  if (found != code::done) return found == code::failed ? code::end : found;
  for (uint32_t r : rows) {
    if (t.data().go(r) != xbase::code::success) return code::failed;
    for (size_t i = 0; i < values.size(); ++i)
      if (t.data().set_text(t.column(timing_columns[i]), values[i]) != xbase::code::success)
        return code::failed;
  }
  return t.data().flush() == xbase::code::success ? code::done : code::failed;
}

int modify_schedule(const char* rec_id, const schedule_values& v) {
  schedule_store& store = schedule_store::instance();
  const store_hold hold;
  const std::string key_rows = key_filter(rec_id != nullptr ? rec_id : "");
  if (key_rows.empty()) return code::failed;
  if (const int rc = check_values(v); rc != code::success) return rc;
  const bool one_time = v.kind == table_kind::one_time;
  catalog::catalog_table& t = store.schedule();
  if (!t.is_open() || t.data().lock_all() != xbase::code::success)
    return one_time ? code::failed : code::lock_failed;
  // A one-time schedule whose run is over may be given a new time as well.
  const std::string filter =
      key_rows + (one_time ? ".AND.(STATUS = 9.OR.STATUS = 0)" : ".AND.STATUS = 9");
  std::vector<uint32_t> rows;
  int rc = select_rows(t, filter, {}, {}, rows);
  if (rc == code::done && t.data().go(rows.front()) != xbase::code::success) rc = code::failed;
  if (rc == code::done) {
    const schedule_stamp next = changed_run(v);
    const int64_t number = t.integer(sched::sch_id);
    rc = catalog::change_row(t, [&](catalog::catalog_table& row) {
      if (write_values(row, v) != code::success ||
          row.set_text(sched::nxt_run, FormatScheduleTime(next)) != xbase::code::success)
        return code::failed;
      if (IsStartTimeReached(next))
        return row.set_integer(sched::status, status_value(schedule_status::queued)) ==
                       xbase::code::success
                   ? code::success
                   : code::failed;
      if (one_time)
        return row.set_integer(sched::status, status_value(schedule_status::waiting)) ==
                       xbase::code::success
                   ? code::success
                   : code::failed;
      return code::success;
    });
    if (rc == code::success && !one_time) ModifyScheduleCommon(number);
    // The script may have changed with the values: its record is made afresh.
    if (rc == code::success && !record_pending_registration(rec_id, v.script))
      rc = code::failed;
    rc = rc == code::success ? code::done : code::failed;
  } else {
    rc = code::failed;
  }
  if (t.data().unlock() != xbase::code::success && rc == code::done) return code::unlock_failed;
  // Every change that moves a next run re-arms the timer, one-time schedules' included.
  if (rc == code::done) request_restart();
  return rc;
}

}  // namespace

int ModifyOneTimeRecord(const char* recId, const char* name, int64_t start, const char* scriptPath,
                        int overwrite) {
  return modify_schedule(recId,
                         make_values(table_kind::one_time, name, start, scriptPath, overwrite));
}

int ModifyHourlyRecord(const char* recId, const char* name, int64_t start, int hours,
                       const char* scriptPath, int overwrite) {
  schedule_values v = make_values(table_kind::hourly, name, start, scriptPath, overwrite);
  v.hours = hours;
  return modify_schedule(recId, v);
}

int ModifyDailyRecord(const char* recId, const char* name, int64_t start, int days,
                      const char* scriptPath, int overwrite) {
  schedule_values v = make_values(table_kind::daily, name, start, scriptPath, overwrite);
  v.days = days;
  return modify_schedule(recId, v);
}

int ModifyWeeklyRecord(const char* recId, const char* name, int64_t start, int weeks,
                       const char* scriptPath, int overwrite, int sunday, int monday, int tuesday,
                       int wednesday, int thursday, int friday, int saturday) {
  schedule_values v = make_values(table_kind::weekly, name, start, scriptPath, overwrite);
  v.weeks = weeks;
  v.weekdays = {sunday, monday, tuesday, wednesday, thursday, friday, saturday};
  return modify_schedule(recId, v);
}

int ModifyMonthlyRecord(const char* recId, const char* name, int64_t start, int dayOfMonth,
                        int months, const char* scriptPath, int overwrite) {
  schedule_values v = make_values(table_kind::monthly, name, start, scriptPath, overwrite);
  v.day_of_month = dayOfMonth;
  v.months = months;
  return modify_schedule(recId, v);
}

}  // namespace qr::planner
