/*
 * Turns a client's request into checked values, a next run and the columns of a row. check_values
 * belongs before the rest, since the run calculations and the writing test neither interval,
 * weekdays nor day of month. first_run serves new schedules and changed_run changed ones;
 * write_values stores neither the start nor the computed run, which are left to its caller.
 */
#include "scheduler/schedule_values.h"

#include <algorithm>

#include "platform/xbase/codes.h"
#include "scheduler/planner_clock.h"
#include "scheduler/planner_codes.h"
#include "scheduler/schedule_store.h"

namespace qr::planner {

schedule_values make_values(table_kind kind, const char* name, int64_t start, const char* script,
                            int overwrite) {
  // The timing members stay 0 here, so a recurring kind whose timing the caller does not fill in
  // is refused by check_values. Null is replaced because std::string cannot be assigned from it.
  schedule_values v;
  v.kind = kind;
  v.name = name != nullptr ? name : "";
  v.start = start;
  v.script = script != nullptr ? script : "";
  v.overwrite = overwrite;
  return v;
}

int check_values(const schedule_values& v) {
  // A start in the past is accepted; refused is one without a local time in the years 1 to 9999,
  // no_time included.
  if (!stamp_at(v.start).valid()) return code::no_start_time;
  switch (v.kind) {
    case table_kind::hourly:
      return v.hours >= 1 ? code::success : code::bad_interval;
    case table_kind::daily:
      return v.days >= 1 ? code::success : code::bad_interval;
    case table_kind::weekly:
      if (v.weeks < 1) return code::bad_interval;
      return std::any_of(v.weekdays.begin(), v.weekdays.end(), [](int f) { return f != 0; })
                 ? code::success
                 : code::no_weekday;
    case table_kind::monthly:
      if (v.months < 1) return code::bad_interval;
      return v.day_of_month >= 1 && v.day_of_month <= 31 ? code::success : code::bad_day_of_month;
    case table_kind::one_time:
    case table_kind::unflagged_one_time:
      return code::success;
  }
  // Reached only by a kind value that is none of the cases above.
  return code::bad_schedule_type;
}

schedule_stamp first_run(const schedule_values& v) {
  const schedule_stamp start = stamp_at(v.start);
  // Neither v.weeks nor v.months enters the first run: with the same start and weekdays, an
  // interval of 2 weeks and one of 4 begin on the same day.
  switch (v.kind) {
    case table_kind::weekly:
      return NextWeeklyRun(start, 1, v.weekdays, false);
    case table_kind::monthly:
      return NextMonthlyRun(start, v.day_of_month, 0, false);
    default:
      return start;
  }
}

schedule_stamp changed_run(const schedule_values& v) {
  const schedule_stamp start = stamp_at(v.start);
  switch (v.kind) {
    case table_kind::hourly:
      // A start equal to the present has not passed and is kept. Only an hourly or daily start
      // that has passed is moved on by its interval.
      return v.start >= now() ? start : NextIntervalRun(start, 0, v.hours);
    case table_kind::daily:
      return v.start >= now() ? start : NextIntervalRun(start, v.days, 0);
    default:
      // No comparison with the present is made here, so a one-time schedule keeps its start even
      // when that is past.
      return first_run(v);
  }
}

int write_values(catalog::catalog_table& row, const schedule_values& v) {
  const bool weekly = v.kind == table_kind::weekly, monthly = v.kind == table_kind::monthly;
  // Columns of the other kinds are written as 0 rather than skipped: a weekly row changed to daily
  // would otherwise keep its week count and weekday flags.
  const int64_t numbers[][2] = {
      {sched::rec_type, kind_value(v.kind)},
      {sched::num_hrs, v.kind == table_kind::hourly ? v.hours : 0},
      {sched::num_days, v.kind == table_kind::daily ? v.days : 0},
      {sched::num_wks, weekly ? v.weeks : 0},
      {sched::num_mons, monthly ? v.months : 0},
      {sched::day_of_mon, monthly ? v.day_of_month : 0},
      {sched::sun_ind, weekly && v.weekdays[0] != 0},
      {sched::mon_ind, weekly && v.weekdays[1] != 0},
      {sched::tues_ind, weekly && v.weekdays[2] != 0},
      {sched::wed_ind, weekly && v.weekdays[3] != 0},
      {sched::thurs_ind, weekly && v.weekdays[4] != 0},
      {sched::fri_ind, weekly && v.weekdays[5] != 0},
      {sched::sat_ind, weekly && v.weekdays[6] != 0},
      {sched::delete_ind, 0},
      {sched::ovrwrt_ind, v.overwrite != 0},
  };
  // The first refusal ends the writing with earlier columns already set, so a row that gave
  // code::failed is only partly filled.
  for (const auto& [column, value] : numbers)
    if (row.set_integer(int(column), value) != xbase::code::success) return code::failed;
  // The name is cut to its column's width, the form column_is compares with; the script path is
  // handed over whole.
  return set_fitted_text(row, sched::sch_name, v.name) == xbase::code::success &&
                 row.set_text(sched::script_pth, v.script) == xbase::code::success
             ? code::success
             : code::failed;
}

}  // namespace qr::planner
