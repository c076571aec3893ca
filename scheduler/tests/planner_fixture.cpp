#include "scheduler/tests/planner_fixture.h"

#include <stdlib.h>

#include <ctime>

#include "scheduler/planner_clock.h"
#include "scheduler/qrplanner.h"

namespace qr::planner::testing {
namespace {

int64_t fixed_instant = 0;
int64_t fixed_clock() { return fixed_instant; }

}  // namespace

void set_fixed_clock(int64_t instant) {
  fixed_instant = instant;
  set_clock(fixed_clock);
}

void restore_clock() { set_clock(nullptr); }

zone_scope::zone_scope(const char* zone) {
  if (const char* old = ::getenv("TZ")) saved_ = old;
  ::setenv("TZ", zone, 1);
  ::tzset();
}

zone_scope::~zone_scope() {
  if (saved_)
    ::setenv("TZ", saved_->c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

schedule_stamp at(int year, int month, int day, int hour, int minute) {
  return {year, month, day, hour, minute};
}

int64_t instant(const schedule_stamp& s) {
  const int64_t value = instant_of(s);
  EXPECT_NE(value, no_time) << FormatScheduleTime(s);
  return value;
}

void PlannerTest::SetUp() {
  CatalogTest::SetUp();
  set_fixed_clock(instant(at(2004, 2, 10, 12, 0)));
  ASSERT_EQ(OpenSchTable(db_.c_str()), 0);
}

void PlannerTest::TearDown() {
  CloseSchTable();
  restore_clock();
  CatalogTest::TearDown();
}

}  // namespace qr::planner::testing
