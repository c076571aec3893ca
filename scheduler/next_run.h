#pragma once
// The next-run rules of the schedule kinds, on wall-clock stamps (scheduler/schedule_time.h),
// compared with the present of the scheduler's clock. Each rule ends for every input: inputs
// that can give no next run (no weekday, a zero interval that has fallen behind) give an
// invalid stamp, "no time", which is never due; adds and changes refuse such inputs before
// they reach a rule.

#include <array>

#include "scheduler/schedule_time.h"

namespace qr::planner {

// Weekly day flags, Sunday first; nonzero runs on that day.
using day_flags = std::array<int, 7>;

// Weekly: a first run (after_run false) is the base itself when its weekday is flagged,
// else the first flagged day after it. After a run, the rest of the base's week (Sunday to
// Saturday) is searched for a flagged day later than the present, then the days from the
// Saturday `weeks` - 1 weeks after that week on, for a flagged day not before the present.
schedule_stamp NextWeeklyRun(const schedule_stamp& base, int weeks, const day_flags& days,
                             bool after_run);
// Monthly: a first run is `day` of the base's month, or of the next month when the base's
// day is past it, the day clamped to the month's last; when that lies before the present it
// is still the next run (due at once, as a daily schedule whose start has just passed). After
// a run, steps of `months` months from the base until the result is not before the present.
schedule_stamp NextMonthlyRun(const schedule_stamp& base, int day, int months, bool after_run);
// Daily and hourly: the base plus the interval; when that is not after the present, the
// first time after the present that is one day (or one hour) steps on from it.
schedule_stamp NextIntervalRun(const schedule_stamp& base, int days, int hours);

}  // namespace qr::planner
