// Schedule time texts, the due test, the calendar, and job keys.

#include "scheduler/schedule_time.h"

#include <gtest/gtest.h>

#include <set>

#include "scheduler/job_id.h"
#include "scheduler/schedule_kinds.h"
#include "scheduler/tests/planner_fixture.h"

namespace qr::planner {
namespace {

using testing::at;
using testing::instant;

// Schedule texts are local wall-clock times, so the zone is pinned to give the same instants on
// every machine. A fixed clock set by a test is undone in TearDown, so it cannot reach the next
// test.
class ScheduleTime : public ::testing::Test {
 protected:
  void TearDown() override { testing::restore_clock(); }
  testing::zone_scope zone_{"Europe/Berlin"};
};

TEST_F(ScheduleTime, TextDropsSecondsAndReadsBack) {
  // The 33 seconds are what the text loses: 14:07:33 is written as 14:07:00, so reading it back
  // gives t - 33. Trailing blanks are accepted.
  const int64_t t = instant(at(2004, 3, 5, 14, 7)) + 33;
  EXPECT_EQ(FormatScheduleTime(t), "2004030514:07:00");
  EXPECT_EQ(ParseScheduleTime("2004030514:07:00"), t - 33);
  EXPECT_EQ(ParseScheduleTime("2004030514:07:00   "), t - 33);
}

TEST_F(ScheduleTime, BlankOrMalformedTextIsNoTimeAndNeverDue) {
  // After the blank and empty texts, each breaks one rule: seconds missing, letters for the day,
  // 30 February, hour 24, a dash for a colon, and seconds other than 00.
  for (const char* text : {" ", "", "2004030514:07", "20040305xx:07:00", "2004023014:07:00",
                           "2004030524:07:00", "2004030514-07:00", "2004030514:07:30"}) {
    EXPECT_EQ(ParseScheduleTime(text), no_time) << text;
    EXPECT_FALSE(parse_schedule_stamp(text).valid()) << text;
  }
  testing::set_fixed_clock(instant(at(2004, 3, 5, 14, 7)));
  EXPECT_FALSE(IsStartTimeReached(no_time));
  EXPECT_FALSE(IsStartTimeReached(schedule_stamp{}));
  // An unset stamp is written as one blank, which reads back as no time, as checked above.
  EXPECT_EQ(FormatScheduleTime(schedule_stamp{}), " ");
}

TEST_F(ScheduleTime, DueWhenNotLaterThanThePresent) {
  const int64_t present = instant(at(2004, 3, 5, 14, 7));
  testing::set_fixed_clock(present);
  EXPECT_TRUE(IsStartTimeReached(present));
  EXPECT_TRUE(IsStartTimeReached(present - 60));
  EXPECT_FALSE(IsStartTimeReached(present + 1));
}

TEST_F(ScheduleTime, DaysInMonthAndWeekdays) {
  // 1900 divides by 100 but not by 400, so it is no leap year; 2000 is. Months outside 1 to 12
  // yield 30 rather than an error.
  struct {
    int month, year, days;
  } const cases[] = {{2, 2000, 29},  {2, 1900, 28}, {2, 2004, 29}, {2, 2003, 28},
                     {13, 2004, 30}, {0, 2004, 30}, {4, 2004, 30}, {12, 2004, 31}};
  for (const auto& c : cases)
    EXPECT_EQ(DaysInMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
  EXPECT_EQ(weekday(at(2004, 2, 11, 0, 0)), 3);  // a Wednesday
  // Sunday counts as 0, so this Thursday is 4; four days earlier, before the epoch, is 0.
  EXPECT_EQ(weekday(at(1970, 1, 1, 0, 0)), 4);
  EXPECT_EQ(weekday(at(1969, 12, 28, 0, 0)), 0);
  EXPECT_EQ(add_hours(at(2004, 12, 31, 23, 15), 1), at(2005, 1, 1, 0, 15));
  EXPECT_EQ(add_days(at(2004, 2, 28, 9, 0), 2), at(2004, 3, 1, 9, 0));
}

TEST_F(ScheduleTime, RunDateTextKeepsTheSeconds) {
  EXPECT_EQ(run_date_text(instant(at(2004, 3, 5, 14, 7)) + 33), "20040305140733");
}

TEST_F(ScheduleTime, JobKeysWithinOneSecondDiffer) {
  const int64_t present = instant(at(2004, 3, 5, 14, 7));
  testing::set_fixed_clock(present);
  std::set<std::string> keys;
  // The clock stands still here, so the time alone would give five equal keys. The run date still
  // repeats, as it comes from the instant passed in.
  for (int i = 0; i < 5; ++i) {
    const job_id id = MakeJobId(present, {});
    EXPECT_TRUE(is_job_key(id.key, job_key_form::made)) << id.key;
    EXPECT_EQ(id.run_date, "20040305140700");
    keys.insert(id.key);
  }
  EXPECT_EQ(keys.size(), 5u);
}

TEST_F(ScheduleTime, JobKeyStepsPastKeysInUse) {
  testing::set_fixed_clock(0x7f000000);
  // The first two candidates are taken, so the search must reach at least 0x7f000002. Keys of
  // fixed-width lower-case hex sort as text in numeric order.
  const std::set<std::string> taken{job_key_of(0x7f000000), job_key_of(0x7f000001)};
  const job_id id =
      MakeJobId(0x7f000000, [&](std::string_view k) { return taken.count(std::string(k)) != 0; });
  // Keys made earlier in this process may have moved the start on; never back.
  EXPECT_GE(id.key, job_key_of(0x7f000002));
  EXPECT_EQ(taken.count(id.key), 0u);
}

TEST(ScheduleKinds, RequestKindsMapToTableKindsInOnePlace) {
  const std::pair<request_kind, table_kind> pairs[] = {
      {request_kind::one_time, table_kind::one_time},
      {request_kind::hourly, table_kind::hourly},
      {request_kind::daily, table_kind::daily},
      {request_kind::weekly, table_kind::weekly},
      {request_kind::monthly, table_kind::monthly}};
  for (const auto& [request, table] : pairs)
    EXPECT_EQ(table_kind_of(static_cast<int>(request)), table) << static_cast<int>(request);
  EXPECT_FALSE(table_kind_of(5).has_value());
  EXPECT_FALSE(table_kind_of(-1).has_value());
  // Stored numbers differ from request numbers: 5 is weekly here but no request kind above.
  EXPECT_EQ(stored_kind(0), table_kind::unflagged_one_time);
  EXPECT_EQ(stored_kind(5), table_kind::weekly);
  EXPECT_FALSE(stored_kind(6).has_value());
}

TEST_F(ScheduleTime, ScheduleKeysAreEightLowerCaseHexDigits) {
  EXPECT_TRUE(is_job_key("5f3a9c01", job_key_form::made));
  for (const char* key : {"5F3A9C01", "5f3a9c0", "5f3a9c012", "'.OR.''='", "zzzzzzzz", ""})
    EXPECT_FALSE(is_job_key(key, job_key_form::made)) << key;
}

}  // namespace
}  // namespace qr::planner
