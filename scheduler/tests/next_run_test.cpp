// The next-run rules, as one table of cases run in three time zones, and the daylight-saving
// changes of each zone.

#include "scheduler/next_run.h"

#include <gtest/gtest.h>

#include "scheduler/tests/planner_fixture.h"

namespace qr::planner {
namespace {

using testing::at;
using testing::instant;

// Selects the next-run function that apply() calls for a case.
enum class rule { weekly, monthly, interval };

// One call of a next-run rule: base is the time it counts from, present is what the fixed clock
// shows meanwhile, and expected is the resulting local time. All three are wall-clock times, so
// the same case holds in each zone.
struct next_run_case {
  const char* what;
  rule kind;
  schedule_stamp base, present, expected;
  int interval = 0;  // weeks, months, or days for an interval rule
  int hours = 0;     // an interval rule's hours
  int day = 0;       // a monthly rule's day
  day_flags days{};  // a weekly rule's flags, Sunday first
  // False asks for a first run, which may be base itself; true asks for the run that follows one
  // at base. Interval rules take no such flag.
  bool after_run = false;
};

// Index 0 is Sunday, so the ones at 1 and 5 stand for Monday and Friday.
constexpr day_flags monday_friday{0, 1, 0, 0, 0, 1, 0};
constexpr day_flags wednesday{0, 0, 0, 1, 0, 0, 0};
constexpr day_flags monday{0, 1, 0, 0, 0, 0, 0};
constexpr day_flags monday_saturday{0, 1, 0, 0, 0, 0, 1};
constexpr day_flags monday_thursday{0, 1, 0, 0, 1, 0, 0};

// 11 February 2004 is a Wednesday.
const next_run_case cases[] = {
    {"weekly first run: the next flagged day", rule::weekly, at(2004, 2, 11, 10, 0),
     at(2004, 2, 9, 8, 0), at(2004, 2, 13, 10, 0), 1, 0, 0, monday_friday, false},
    {"weekly first run on a flagged day: the base", rule::weekly, at(2004, 2, 11, 10, 0),
     at(2004, 2, 9, 8, 0), at(2004, 2, 11, 10, 0), 1, 0, 0, wednesday, false},
    {"weekly first run from a Tuesday", rule::weekly, at(2004, 2, 10, 20, 0),
     at(2004, 2, 10, 19, 0), at(2004, 2, 12, 20, 0), 3, 0, 0, monday_thursday, false},
    {"weekly after a run", rule::weekly, at(2004, 2, 9, 10, 0), at(2004, 2, 9, 10, 0),
     at(2004, 2, 13, 10, 0), 1, 0, 0, monday_friday, true},
    {"every two weeks, Monday only", rule::weekly, at(2004, 2, 9, 10, 0), at(2004, 2, 9, 10, 0),
     at(2004, 2, 23, 10, 0), 2, 0, 0, monday, true},
    {"every two weeks from a Saturday", rule::weekly, at(2004, 2, 14, 10, 0),
     at(2004, 2, 14, 10, 0), at(2004, 2, 16, 10, 0), 2, 0, 0, monday_saturday, true},
    {"weekly caught up late", rule::weekly, at(2004, 1, 5, 10, 0), at(2004, 2, 11, 12, 0),
     at(2004, 2, 16, 10, 0), 1, 0, 0, monday, true},
    {"weekly caught up years late", rule::weekly, at(1999, 1, 4, 10, 0), at(2004, 2, 11, 12, 0),
     at(2004, 2, 16, 10, 0), 2, 0, 0, monday, true},
    {"monthly day 31 into April",
     rule::monthly,
     at(2004, 4, 10, 9, 0),
     at(2004, 4, 1, 0, 0),
     at(2004, 4, 30, 9, 0),
     0,
     0,
     31,
     {},
     false},
    {"monthly day 31 after April",
     rule::monthly,
     at(2004, 4, 30, 9, 0),
     at(2004, 4, 30, 9, 0),
     at(2004, 5, 31, 9, 0),
     1,
     0,
     31,
     {},
     true},
    {"monthly day 31 into a leap February",
     rule::monthly,
     at(2004, 2, 2, 10, 0),
     at(2004, 2, 1, 0, 0),
     at(2004, 2, 29, 10, 0),
     0,
     0,
     31,
     {},
     false},
    {"monthly day 15 from the 20th",
     rule::monthly,
     at(2004, 1, 20, 10, 0),
     at(2004, 1, 1, 0, 0),
     at(2004, 2, 15, 10, 0),
     0,
     0,
     15,
     {},
     false},
    {"every three months",
     rule::monthly,
     at(2004, 1, 15, 10, 0),
     at(2004, 1, 15, 10, 0),
     at(2004, 4, 15, 10, 0),
     3,
     0,
     15,
     {},
     true},
    {"every three months caught up",
     rule::monthly,
     at(2003, 1, 15, 10, 0),
     at(2004, 2, 1, 0, 0),
     at(2004, 4, 15, 10, 0),
     3,
     0,
     15,
     {},
     true},
    {"monthly first run just late: due at once",
     rule::monthly,
     at(2004, 2, 10, 11, 59),
     at(2004, 2, 10, 12, 0),
     at(2004, 2, 10, 11, 59),
     1,
     0,
     10,
     {},
     false},
    {"hourly across midnight", rule::interval, at(2004, 3, 5, 23, 15), at(2004, 3, 5, 23, 15),
     at(2004, 3, 6, 0, 15), 0, 1},
    {"hourly every four hours caught up", rule::interval, at(2004, 3, 5, 9, 30),
     at(2004, 3, 5, 17, 10), at(2004, 3, 5, 17, 30), 0, 4},
    {"daily every three days", rule::interval, at(2004, 3, 1, 22, 0), at(2004, 3, 5, 21, 0),
     at(2004, 3, 5, 22, 0), 3, 0},
    {"daily every three days on time", rule::interval, at(2004, 3, 1, 22, 0), at(2004, 3, 1, 22, 0),
     at(2004, 3, 4, 22, 0), 3, 0},
    {"daily caught up years late", rule::interval, at(1999, 3, 1, 22, 0), at(2004, 3, 5, 21, 0),
     at(2004, 3, 5, 22, 0), 1, 0},
};

schedule_stamp apply(const next_run_case& c) {
  switch (c.kind) {
    case rule::weekly:
      // The week interval does not delay a first run: with an interval of 3, Tuesday the 10th
      // leads to Thursday the 12th. After a run on Monday the 9th, an interval of 2 gives the
      // 23rd. A late catch-up takes the next flagged day after the present: from 4 January 1999 to
      // 16 February 2004 is 267 weeks, which is no multiple of 2.
      return NextWeeklyRun(c.base, c.interval, c.days, c.after_run);
    case rule::monthly:
      // The day comes before the interval here, unlike in the other two rules. Day 31 is cut to
      // the month's length, 30 April or 29 February 2004, and returns to 31 in May. Catching up
      // keeps the step: three months at a time from 15 January 2003 pass April, July, October and
      // January before reaching 15 April 2004.
      return NextMonthlyRun(c.base, c.day, c.interval, c.after_run);
    case rule::interval:
      break;
  }
  // Hours are stepped from the base: 9:30 by fours gives 13:30 and then 17:30, the first after
  // 17:10. A late day interval takes the next such time of day instead: every three days from 1
  // March 22:00, looked at on the 5th at 21:00, gives the 5th at 22:00.
  return NextIntervalRun(c.base, c.interval, c.hours);
}

// A zone and the days of its daylight-saving changes in 2004, with the hour the spring change
// skips and the hour the autumn change repeats.
struct zone_case {
  const char* zone;
  schedule_stamp spring_day;  // at the skipped hour's half past
  schedule_stamp autumn_day;  // at the repeated hour's half past
};

// The zone is set while the fixture is constructed, so conversions in the test body already use
// it. It is put back on destruction, after TearDown has restored the clock.
class NextRun : public ::testing::TestWithParam<zone_case> {
 protected:
  void TearDown() override { testing::restore_clock(); }
  testing::zone_scope zone_{GetParam().zone};
};

TEST_P(NextRun, TableOfCases) {
  for (const next_run_case& c : cases) {
    // The present is converted in the zone under test, so one case stands for a different instant
    // in each zone.
    testing::set_fixed_clock(instant(c.present));
    EXPECT_EQ(FormatScheduleTime(apply(c)), FormatScheduleTime(c.expected)) << c.what;
  }
}

TEST_P(NextRun, SpringGapRunsWhenTheGapEndsThatDayAndOnTimeAfter) {
  const schedule_stamp skipped = GetParam().spring_day;
  const schedule_stamp day_before = add_days(skipped, -1);
  testing::set_fixed_clock(instant(day_before));
  const schedule_stamp next = NextIntervalRun(day_before, 1, 0);
  // The rule counts in calendar fields and gives the nominal time, although no clock shows it that
  // day; only the conversion to an instant moves it.
  EXPECT_EQ(next, skipped);
  // Armed at the end of the gap: an hour after the skipped time's hour began.
  schedule_stamp armed = stamp_at(instant_of(next));
  EXPECT_EQ(armed, add_hours(skipped, 1));

  testing::set_fixed_clock(instant_of(next));
  // Counted from the nominal time and not from the shifted one, so that a single skipped hour does
  // not move the later runs for good.
  const schedule_stamp after = NextIntervalRun(next, 1, 0);
  EXPECT_EQ(after, add_days(skipped, 1));
  EXPECT_EQ(stamp_at(instant_of(after)), add_days(skipped, 1));
}

TEST_P(NextRun, RepeatedHourRunsOnceAtItsFirstOccurrence) {
  const schedule_stamp repeated = GetParam().autumn_day;
  // A repeated time has two instants, and instant_of has to choose the earlier.
  const int64_t first = instant_of(repeated);
  EXPECT_EQ(stamp_at(first), repeated);
  EXPECT_EQ(stamp_at(first + 3600), repeated);  // the second occurrence
  // Had the later instant been chosen, the clock would show the same time an hour before it.
  EXPECT_NE(stamp_at(first - 3600), repeated);

  // Run at the first occurrence; at the second the next run is a day on, not again now.
  for (int64_t present : {first, first + 3600}) {
    testing::set_fixed_clock(present);
    EXPECT_EQ(NextIntervalRun(repeated, 1, 0), add_days(repeated, 1));
  }
  // A daily 22:00 schedule across the change keeps 22:00.
  schedule_stamp evening = add_days(repeated, -1);
  // The first step from here crosses the 25-hour day. Adding 24 hours in seconds would land on
  // 21:00.
  evening.hour = 22;
  evening.minute = 0;
  testing::set_fixed_clock(instant(evening));
  schedule_stamp next = NextIntervalRun(evening, 1, 0);
  testing::set_fixed_clock(instant(next));
  next = NextIntervalRun(next, 1, 0);
  EXPECT_EQ(stamp_at(instant_of(next)).hour, 22);
}

TEST_P(NextRun, InputsThatGiveNoRunEndWithNoTime) {
  // The present lies after the dated bases, so a rule would have to catch up; without anything to
  // step by it must give up rather than go on searching.
  testing::set_fixed_clock(instant(at(2004, 3, 5, 12, 0)));
  EXPECT_FALSE(NextWeeklyRun(at(2004, 3, 1, 10, 0), 1, day_flags{}, true).valid());
  // Neither days nor hours: the time would never move on.
  EXPECT_FALSE(NextIntervalRun(at(2004, 3, 1, 10, 0), 0, 0).valid());
  // Days of the month run from 1 to 31; the values just outside are tried here and in the next
  // line.
  EXPECT_FALSE(NextMonthlyRun(at(2004, 3, 1, 10, 0), 0, 1, true).valid());
  EXPECT_FALSE(NextMonthlyRun(at(2004, 3, 1, 10, 0), 32, 1, true).valid());
  // An interval of 0 months is accepted by the rule itself; AddMonthlyRecord is what refuses it,
  // with -1610.
  EXPECT_TRUE(NextMonthlyRun(at(2004, 3, 1, 10, 0), 15, 0, true).valid());
  EXPECT_FALSE(NextIntervalRun(schedule_stamp{}, 1, 0).valid());
}

// Sydney lies in the southern hemisphere, so its spring change falls in October and its autumn
// change in March. New York repeats the hour from 1:00, the other two the hour from 2:00.
INSTANTIATE_TEST_SUITE_P(
    Zones, NextRun,
    ::testing::Values(zone_case{"Europe/Berlin", at(2004, 3, 28, 2, 30), at(2004, 10, 31, 2, 30)},
                      zone_case{"America/New_York", at(2004, 4, 4, 2, 30), at(2004, 10, 31, 1, 30)},
                      zone_case{"Australia/Sydney", at(2004, 10, 31, 2, 30),
                                at(2004, 3, 28, 2, 30)}),
    [](const auto& p) {
      // A slash is not allowed in a gtest name, so Europe/Berlin becomes Europe_Berlin.
      std::string name = p.param.zone;
      for (char& ch : name)
        if (ch == '/') ch = '_';
      return name;
    });

}  // namespace
}  // namespace qr::planner
