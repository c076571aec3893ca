#include "scheduler/next_run.h"

#include <algorithm>

#include "scheduler/planner_clock.h"

namespace qr::planner {
namespace {

constexpr int64_t seconds_per_hour = 3600;
constexpr int64_t seconds_per_day = 24 * seconds_per_hour;
// A far-behind base is first moved on in whole steps to about this many steps before the
// present, so that the step-by-step rules take a bounded number of steps; daylight-saving
// changes move an instant by at most an hour, well inside the margin.
constexpr int64_t catch_up_margin = 2;

bool flagged(const day_flags& days, const schedule_stamp& s) {
  return days[size_t(weekday(s))] != 0;
}

bool any_flag(const day_flags& days) {
  return std::any_of(days.begin(), days.end(), [](int f) { return f != 0; });
}

// Whole steps of `step_seconds` by which `from` may move on without passing the present.
int64_t steps_behind(const schedule_stamp& from, int64_t step_seconds, int64_t present) {
  const int64_t at = instant_of(from);
  if (at == no_time || at >= present) return 0;
  return std::max<int64_t>(0, (present - at) / step_seconds - catch_up_margin);
}

}  // namespace

schedule_stamp NextWeeklyRun(const schedule_stamp& base, int weeks, const day_flags& days,
                             bool after_run) {
  if (!base.valid() || !any_flag(days)) return {};
  const int64_t present = now();
  if (!after_run && flagged(days, base)) return base;

  // The rest of the base's week.
  schedule_stamp day = base;
  do {
    day = add_days(day, 1);
    if (instant_of(day) > present && flagged(days, day)) return day;
  } while (weekday(day) != 6);

  // The weeks that follow: one jump by the interval, then day by day; a schedule far behind
  // first moves on in whole weeks, which keeps its weekdays.
  const int64_t interval = std::max(weeks, 1);
  day = add_days(day, interval * 7 - 7 == 0 ? 1 : interval * 7 - 7);
  day = add_days(day, 7 * steps_behind(day, 7 * seconds_per_day, present));
  for (int step = 0; step < 7 * 5; ++step, day = add_days(day, 1))
    if (flagged(days, day) && instant_of(day) >= present) return day;
  return {};
}

schedule_stamp NextMonthlyRun(const schedule_stamp& base, int day, int months, bool after_run) {
  if (!base.valid() || day < 1 || day > 31) return {};
  const int64_t present = now();
  const int step = after_run ? std::max(months, 1) : 0;
  schedule_stamp at = base;
  // After a run the loop moves by whole intervals; a base far behind is first moved on in
  // whole intervals by the years it lags.
  int64_t behind_months = 0;
  if (after_run) {
    const int64_t lag_days = days_between(base, stamp_at(present));
    behind_months = std::max<int64_t>(0, lag_days / 31 - 1) / step * step;
  }
  for (int round = 0; round < 1000; ++round) {
    int64_t month_index = int64_t(at.year) * 12 + (at.month - 1);
    if (after_run)
      month_index += behind_months + step;
    else if (at.day > day)
      month_index += 1;
    behind_months = 0;
    schedule_stamp candidate = at;
    candidate.year = int(month_index / 12);
    candidate.month = int(month_index % 12) + 1;
    candidate.day = std::min(day, DaysInMonth(candidate.month, candidate.year));
    if (!candidate.valid()) return {};
    if (!after_run || instant_of(candidate) >= present) return candidate;
    at = candidate;
  }
  return {};
}

schedule_stamp NextIntervalRun(const schedule_stamp& base, int days, int hours) {
  if (!base.valid()) return {};
  const int64_t present = now();
  const auto advance = [&](const schedule_stamp& s, int64_t d, int64_t h) {
    return add_hours(add_days(s, d), h);
  };
  schedule_stamp candidate = advance(base, std::max(days, 0), std::max(hours, 0));
  if (instant_of(candidate) > present) return candidate;
  // Catching up: one day (or one hour) at a time.
  const int64_t step_days = days > 0 ? 1 : 0, step_hours = hours > 0 ? 1 : 0;
  const int64_t step_seconds = step_days * seconds_per_day + step_hours * seconds_per_hour;
  if (step_seconds == 0) return {};
  candidate = advance(candidate, step_days, step_hours);
  const int64_t skip = steps_behind(candidate, step_seconds, present);
  candidate = advance(candidate, step_days * skip, step_hours * skip);
  for (int step = 0; step < 100; ++step, candidate = advance(candidate, step_days, step_hours))
    if (instant_of(candidate) > present) return candidate;
  return {};
}

}  // namespace qr::planner
