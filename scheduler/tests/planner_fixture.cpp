/*
 * Gives the scheduler's tests a present they choose, a time zone, open schedule tables and direct
 * access to rows. The clock and TZ are shared by the whole process, so both are put back after a
 * test. The zone has to be set before a local time is turned into an instant, and the tables have
 * to be open before rows are written or read. Rows are read as text maps, with deleted ones left
 * out.
 */
#include "scheduler/tests/planner_fixture.h"

#include <stdlib.h>

#include <ctime>

#include "platform/xbase/codes.h"
#include "scheduler/planner_clock.h"
#include "scheduler/qrplanner.h"
#include "scheduler/schedule_store.h"

namespace qr::planner::testing {
namespace {

int64_t fixed_instant = 0;
// set_clock receives this function without any state, so the value it gives lives in the variable
// above.
int64_t fixed_clock() { return fixed_instant; }

}  // namespace

void set_fixed_clock(int64_t instant) {
  fixed_instant = instant;
  set_clock(fixed_clock);
}

void restore_clock() { set_clock(nullptr); }

zone_scope::zone_scope(const char* zone) {
  // Copied before setenv, which may overwrite what getenv points to. Without a former TZ, saved_
  // stays empty and the destructor unsets the variable.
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
  // A non-fatal check, because gtest's fatal ones work only in functions that return void.
  EXPECT_NE(value, no_time) << FormatScheduleTime(s);
  return value;
}

void PlannerTest::SetUp() {
  CatalogTest::SetUp();
  // The zone_ member is already constructed, so this is noon in Berlin.
  set_fixed_clock(instant(at(2004, 2, 10, 12, 0)));
  ASSERT_EQ(OpenSchTable(db_.c_str()), 0);
}

void PlannerTest::TearDown() {
  CloseSchTable();
  restore_clock();
  CatalogTest::TearDown();
}

}  // namespace qr::planner::testing

namespace qr::planner::testing {
namespace {

row_values current_row(const catalog::catalog_table& t) {
  row_values out;
  for (const xbase::field_info& f : t.data().layout().fields()) {
    std::string value;
    t.data().get_text(f.name, value);
    // For an all-blank value the search gives npos, and npos + 1 is 0, so the whole text goes.
    value.erase(value.find_last_not_of(' ') + 1);
    value.erase(0, f.is_numeric() ? value.find_first_not_of(' ') : 0);
    // A blank number reads as "0", so tests need not tell an unset column from a zero.
    if (f.is_numeric() && value.find_first_not_of(' ') == std::string::npos) value = "0";
    out[f.name] = value;
  }
  return out;
}

}  // namespace

void put_row(catalog::catalog_table& t, const row_values& values) {
  ASSERT_EQ(t.data().lock_all(), xbase::code::success);
  ASSERT_EQ(t.data().append_start(), xbase::code::success);
  for (const auto& [column, value] : values)
    ASSERT_EQ(t.data().set_text(column, value), xbase::code::success) << column;
  ASSERT_EQ(t.data().append(), xbase::code::success);
  ASSERT_EQ(t.data().unlock(), xbase::code::success);
}

std::vector<row_values> all_rows(catalog::catalog_table& t) {
  std::vector<row_values> out;
  // Deleted rows stay in the file until it is packed, so the walk meets them and has to pass over
  // them.
  for (int rc = t.data().top(); rc == xbase::code::success; rc = t.data().skip())
    if (!t.data().deleted()) out.push_back(current_row(t));
  return out;
}

std::vector<row_values> rows_of(catalog::catalog_table& t, const std::string& key) {
  std::vector<row_values> out;
  for (const row_values& r : all_rows(t))
    if (r.at("REC_ID") == key) out.push_back(r);
  return out;
}

row_values schedule_row(const std::string& key) {
  const auto rows = rows_of(schedule_store::instance().schedule(), key);
  // Two live rows with one key also give an empty map, so a duplicate shows up as a failed
  // comparison.
  return rows.size() == 1 ? rows.front() : row_values{};
}

}  // namespace qr::planner::testing
