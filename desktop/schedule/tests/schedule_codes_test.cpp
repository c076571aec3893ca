/*
 * Checks the conversions between a schedule's kind, its texts and the separate numberings used by
 * the list box, the requests, the job table and the settings, and what unknown codes turn into.
 */
#include "desktop/schedule/schedule_codes.h"

#include <gtest/gtest.h>

namespace qr::desktop::schedule {
namespace {

TEST(ScheduleCodes, EachKindHasItsOwnCodeInEachNumbering) {
  // The numberings disagree, so a code is meaningless without knowing its source: 4 is weekly in
  // the list and in the settings, monthly in a request and one time in the table.
  const struct {
    schedule_kind kind;
    int entry, request, table, settings;
    const char* text;
  } cases[] = {
      {schedule_kind::one_time, 1, 0, 4, 3, "One Time"},
      {schedule_kind::hourly, 2, 1, 2, 1, "Hourly"},
      {schedule_kind::daily, 3, 2, 1, 0, "Daily"},
      {schedule_kind::weekly, 4, 3, 5, 4, "Weekly"},
      {schedule_kind::monthly, 5, 4, 3, 2, "Monthly"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(list_entry(c.kind), c.entry);
    EXPECT_EQ(kind_of_list_entry(c.entry), c.kind);
    EXPECT_EQ(request_type(c.kind), c.request);
    EXPECT_EQ(table_type(c.kind), c.table);
    EXPECT_EQ(kind_of_table_type(c.table), c.kind);
    EXPECT_EQ(kind_of_settings_type(c.settings), c.kind);
    EXPECT_STREQ(table_type_text(c.table), c.text);
    EXPECT_EQ(table_type_of_text(c.text), c.table);
  }
}

TEST(ScheduleCodes, UnknownCodesShowMonthlyAndNoStatus) {
  EXPECT_STREQ(table_type_text(0), "Monthly");
  // Text and kind treat an unknown table type differently: the text falls back to Monthly, while
  // the kind becomes none.
  EXPECT_STREQ(table_type_text(6), "Monthly");
  EXPECT_EQ(table_type_of_text("Yearly"), 3);
  EXPECT_EQ(kind_of_table_type(0), schedule_kind::none);
  EXPECT_EQ(kind_of_list_entry(6), schedule_kind::none);
  EXPECT_EQ(request_type(schedule_kind::none), -1);
  for (int code : {0, 10, -1}) {
    EXPECT_STREQ(status_text(code), " ");
    EXPECT_EQ(status_image(code), -1);
  }
  EXPECT_STREQ(status_text(3), "Completed with errors");
  EXPECT_STREQ(status_text(7), "Released");
  EXPECT_EQ(status_image(9), 9);
}

}  // namespace
}  // namespace qr::desktop::schedule
