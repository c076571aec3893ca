// The schedule log: rows appended, listed in their orders and deleted; displayed run times
// read back; the schedule list's sort order.

#include "scheduler/schedule_log.h"

#include <gtest/gtest.h>

#include <cstring>

#include "catalog/column_text.h"
#include "catalog/locked_write.h"
#include "platform/xbase/codes.h"
#include "scheduler/display_time.h"
#include "scheduler/planner_codes.h"
#include "scheduler/qrplanner.h"
#include "scheduler/schedule_store.h"
#include "scheduler/tests/planner_fixture.h"

namespace qr::planner {
namespace {

using catalog::testing::read_with_dbfread;

// The members stand in the order the brace lists of the tests use, which is not the argument order
// of AppendScheduleLog: that takes the run before the type.
struct log_row {
  std::string name;
  int type;
  std::string run;
  int status;
  std::string id;
};

// Zeroing the struct first leaves the output fields empty before any call. Mode 1 lists schedules
// that have log rows and is asked with an empty name and type 0; mode 2 lists the runs of one name
// and type; mode 3 goes with GetScheduleLogRecIDs.
DisplayQueueInfo query(std::string_view name, int type, int mode) {
  DisplayQueueInfo info{};
  catalog::put_record_text(info.name, name);
  info.recType = type;
  info.mode = mode;
  return info;
}

class ScheduleLog : public testing::PlannerTest {
 protected:
  // A failed ASSERT leaves only this helper, so the calling test runs on with the rows appended so
  // far; the printed id tells which row failed.
  void append(const std::vector<log_row>& rows) {
    for (const log_row& r : rows)
      ASSERT_EQ(AppendScheduleLog(r.name, r.run, r.type, r.status, r.id), 1) << r.id;
  }
  // Every row a listing gives until its end, as "name/type/id" or "run/status/id".
  std::vector<std::string> list(DisplayQueueInfo info, caller_context caller = 0) {
    std::vector<std::string> out;
    // Each call that returns 1 has filled info with the next row. Any other value ends the loop,
    // so an error shows up as a list that is too short.
    for (int rc; (rc = DisplayLogs(info, caller)) == 1;) {
      out.push_back(info.mode == 1 ? std::string(info.name) + "/" + std::to_string(info.recType) +
                                         "/" + info.recId
                                   : std::string(info.lastRun) + "/" +
                                         std::to_string(info.lastStatus) + "/" + info.recId);
      // Stops a listing that never reports its end, after 101 rows.
      if (out.size() > 100) break;
    }
    return out;
  }
  // Reads the file itself instead of going through the listing calls, so it also shows the
  // "del_info" marker row that a delete leaves in the table.
  std::vector<std::string> live_ids() {
    std::vector<std::string> ids;
    for (const auto& row : read_with_dbfread(log_file()).live()) ids.push_back(row["REC_ID"]);
    return ids;
  }
};

// The rows are out of time order and hold Daily under two types, so a listing that merely followed
// append order, or that ignored the type, would give different results.
const std::vector<log_row> sample = {
    {"Daily", 1, "2004021022:00:00", 2, "40290c60"},
    {"Weekly", 5, "2004020906:00:00", 3, "40272e20"},
    {"Daily", 1, "2004021122:00:00", 1, "402a5de0"},
    {"Daily", 2, "2004021123:00:00", 2, "402a6bf0"},
};

TEST_F(ScheduleLog, AppendedRowsAsDbfreadReadsThem) {
  append({{std::string(300, 'n'), 5, "2004021022:00:00", 2, "40290c60"}});
  const auto rows = read_with_dbfread(log_file()).rows;
  ASSERT_EQ(rows.size(), 1u);
  catalog::testing::expect_columns(rows[0], {{"REC_TYPE", "5"},
                                             {"SCH_NAME", std::string(240, 'n')},
                                             {"LST_RUN", "2004021022:00:00"},
                                             {"LST_STATUS", "2"},
                                             {"REC_ID", "40290c60"}});
}

TEST_F(ScheduleLog, LongNamesAreCutWholeAndStillFound) {
  // 239 letters and a two-byte character: the character does not fit and is left out whole.
  const std::string name = std::string(239, 'n') + "\xc3\xa9" + "tail";
  // The column holds 240 bytes and the name's first 241 end with the two-byte character. Cutting
  // at 240 would keep a lone first byte, so 239 letters remain.
  append({{name, 1, "2004021022:00:00", 2, "40290c60"}});
  EXPECT_EQ(testing::all_rows(schedule_store::instance().logs()).at(0).at("SCH_NAME"),
            std::string(239, 'n'));
  EXPECT_EQ(list(query(name, 1, 2)).size(), 1u);
  int type = 1, status = 0;
  // The name is passed uncut here, so the delete has to shorten it just as the append did. With a
  // last argument of 0 the run and status don't narrow the choice: status is 0 while the row holds
  // 2.
  EXPECT_EQ(DeleteSchLogRecord(name.c_str(), " ", type, status, 0), 1);
}

TEST_F(ScheduleLog, FailedAppendLeavesTheTableUnlocked) {
  // A number too wide for its column fails the append.
  EXPECT_LT(AppendScheduleLog("Daily", "2004021022:00:00", 1, 12, "40290c60"), 0);
  EXPECT_EQ(catalog::testing::rows_if_unlocked(log_file()), 0);
  // A good row must still go in after the failure.
  append({sample[0]});
}

TEST_F(ScheduleLog, SchedulesWithLogRowsListOncePerNameAndKind) {
  append(sample);
  append({{"daily", 1, "2004021222:00:00", 2, "402baf60"}});
  // Five rows give four entries, because the two runs of Daily type 1 fold into one, shown with
  // the id of the row appended first. Capitals sort before small letters, which puts "daily" after
  // "Weekly".
  EXPECT_EQ(list(query("", 0, 1)),
            (std::vector<std::string>{"Daily/1/40290c60", "Daily/2/402a6bf0", "Weekly/5/40272e20",
                                      "daily/1/402baf60"}));
  // The listing starts again from the top.
  EXPECT_EQ(list(query("", 0, 1)).size(), 4u);
}

TEST_F(ScheduleLog, NamesDifferingInCaseListApart) {
  append({{"Daily", 1, "2004021022:00:00", 2, "40290c60"},
          {"daily", 1, "2004021122:00:00", 2, "402a5de0"}});
  EXPECT_EQ(list(query("", 0, 1)),
            (std::vector<std::string>{"Daily/1/40290c60", "daily/1/402a5de0"}));
  // The name filter respects case as well: the "Daily" run must not appear.
  EXPECT_EQ(list(query("daily", 1, 2)), (std::vector<std::string>{"2004021122:00:00/2/402a5de0"}));
}

TEST_F(ScheduleLog, RunsOfOneScheduleNewestFirst) {
  append(sample);
  EXPECT_EQ(list(query("Daily", 1, 2)), (std::vector<std::string>{"2004021122:00:00/1/402a5de0",
                                                                  "2004021022:00:00/2/40290c60"}));
  DisplayQueueInfo ids = query("Daily", 1, 3);
  std::vector<std::string> got;
  while (GetScheduleLogRecIDs(ids) == 1) got.push_back(ids.recId);
  // The ids come oldest first, the reverse of the mode 2 listing above.
  EXPECT_EQ(got, (std::vector<std::string>{"40290c60", "402a5de0"}));
}

TEST_F(ScheduleLog, EmptyLogEndsAtOnce) {
  DisplayQueueInfo info = query("", 0, 1);
  EXPECT_EQ(DisplayLogs(info), 0);
  EXPECT_EQ(info.name[0], '\0');
}

TEST_F(ScheduleLog, TwoCallerContextsListApart) {
  append(sample);
  DisplayQueueInfo first = query("", 0, 1), second = query("", 0, 1);
  ASSERT_EQ(DisplayLogs(first, 1), 1);
  ASSERT_EQ(DisplayLogs(second, 2), 1);
  EXPECT_STREQ(first.recId, "40290c60");
  EXPECT_STREQ(second.recId, "40290c60");
  // The position belongs to the caller number, so caller 2 starting its own listing has not moved
  // caller 1. The next entry is Daily type 2, as the second run of type 1 is folded into the first
  // entry.
  ASSERT_EQ(DisplayLogs(first, 1), 1);
  EXPECT_STREQ(first.recId, "402a6bf0");
  // Forgetting the caller drops its position, and its next call begins at the first entry again
  // although the same struct is passed.
  ForgetCaller(1);
  ASSERT_EQ(DisplayLogs(first, 1), 1);
  EXPECT_STREQ(first.recId, "40290c60");
}

TEST_F(ScheduleLog, DeletingAllRowsOfAScheduleAndKind) {
  append(sample);
  int type = 1, status = 0;
  EXPECT_EQ(DeleteSchLogRecord("Daily", " ", type, status, 0), 1);
  EXPECT_EQ(live_ids(), (std::vector<std::string>{"40272e20", "402a6bf0", "del_info"}));
  const auto marker = read_with_dbfread(log_file()).live().back();
  // The marker holds 1 after a call that removed two rows, so the value is no count of deleted
  // rows.
  EXPECT_EQ(marker["LST_STATUS"], "1");
  EXPECT_EQ(DeleteSchLogRecord("Daily", " ", type, status, 0), -1);
}

TEST_F(ScheduleLog, DeletingOneRunByItsShownOrStoredTime) {
  append(sample);
  int type = 1, status = 1;
  // The shown time is turned into "2004021122:00:00" before it is compared. With a last argument
  // of 1 the run and the status must both match, hence the change of status before the next
  // delete.
  EXPECT_EQ(DeleteSchLogRecord("Daily", "02/11/2004 10:00 PM", type, status, 1), 1);
  status = 2;
  EXPECT_EQ(DeleteSchLogRecord("Daily", "2004021022:00:00", type, status, 1), 1);
  // Two deletes leave a single marker row, not one each.
  EXPECT_EQ(live_ids(), (std::vector<std::string>{"40272e20", "402a6bf0", "del_info"}));
  // A shown time without a colon, or another result, deletes nothing.
  type = 5;
  status = 3;
  EXPECT_EQ(DeleteSchLogRecord("Weekly", "02/09/2004 0600 AM", type, status, 1), -1);
  status = 2;
  EXPECT_EQ(DeleteSchLogRecord("Weekly", "02/09/2004 06:00 AM", type, status, 1), -1);
  // Two log rows and the marker: the refused deletes changed nothing.
  EXPECT_EQ(live_ids().size(), 3u);
}

TEST_F(ScheduleLog, NamesWithQuotesOrQuerySyntaxDeleteOnlyTheirOwnRows) {
  // Put unescaped between single quotes, the second name would read 'x'.OR.''='' and be true for
  // every row. The third holds both kinds of quote, so neither kind alone could enclose it.
  const std::vector<std::string> names = {"Bob's job", "x'.OR.''='", "a\"b'c", "Daily"};
  for (size_t i = 0; i < names.size(); ++i)
    append({{names[i], 1, "2004021022:00:00", 2, "4029000" + std::to_string(i)}});
  // The last name, "Daily", is left out of the loop; its row is the witness that no delete reached
  // too far.
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    int type = 1, status = 0;
    EXPECT_EQ(DeleteSchLogRecord(names[i].c_str(), " ", type, status, 0), 1) << names[i];
    EXPECT_EQ(live_ids().size(), names.size() - i) << names[i];  // its row gone, the marker in
  }
  EXPECT_EQ(live_ids(), (std::vector<std::string>{"40290003", "del_info"}));
  EXPECT_EQ(list(query("x'.OR.''='", 1, 2)).size(), 0u);
}

TEST(DisplayTime, ShownTimesReadBackAsStoredTexts) {
  // Noon and midnight are the special hours: 12:30 PM stays 12:30 and 12:30 AM becomes 00:30.
  // Blanks may pad month and day, a time without AM or PM is read on the 24-hour clock, and a
  // stored text passes through as it is.
  struct {
    const char* shown;
    const char* stored;
  } const cases[] = {
      {"02/05/2004 12:30 PM", "2004020512:30:00"}, {"02/05/2004 12:30 AM", "2004020500:30:00"},
      {" 2/ 5/2004 9:05 PM", "2004020521:05:00"},  {"02/05/2004 09:05 AM", "2004020509:05:00"},
      {"02/05/2004 21:05", "2004020521:05:00"},    {"2004020521:05:00", "2004020521:05:00"}};
  for (const auto& c : cases) {
    std::string stored;
    EXPECT_EQ(StoredTimeFromDisplay(c.shown, stored), 1) << c.shown;
    EXPECT_EQ(stored, c.stored) << c.shown;
  }
  for (const char* bad : {"", "02/05/2004", "02/05/2004 1230 PM", "13/05/2004 12:30 PM",
                          "02/30/2004 12:30 PM", "02/05/2004 13:30 PM", "02/05/2004 12:3",
                          "02/05/20x4 12:30 PM", "02/05/2004 12:30 XM", "2004020521:05"}) {
    // Filled beforehand to show that a refused text leaves the caller's string alone.
    std::string stored = "unchanged";
    EXPECT_EQ(StoredTimeFromDisplay(bad, stored), -1) << bad;
    EXPECT_EQ(stored, "unchanged") << bad;
  }
}

class ScheduleSort : public testing::PlannerTest {
 protected:
  void add_row(const char* key, const char* name, int status) {
    catalog::catalog_table& t = schedule_store::instance().schedule();
    ASSERT_EQ(catalog::append_locked(t,
                                     [&](catalog::catalog_table& row) {
                                       row.set_text(sched::rec_id, key);
                                       row.set_text(sched::sch_name, name);
                                       row.set_integer(sched::status, status);
                                       // With three rows the positions run from 0 to 2, so a 7
                                       // that survives shows a row the sort did not write.
                                       row.set_integer(sched::sort, 7);
                                       return 0;
                                     }),
              0);
  }
  // Keyed by name, so the rows of a test need different names.
  std::map<std::string, std::string> sort_by_name() {
    std::map<std::string, std::string> out;
    for (const auto& row : read_with_dbfread(schedule_file()).live())
      out[row["SCH_NAME"]] = row["SORT"];
    return out;
  }
};

TEST_F(ScheduleSort, WritesThePositionsOfTheChosenOrder) {
  add_row("40290c60", "beta", 9);
  add_row("40290c61", "Alpha", 4);
  add_row("40290c62", "gamma", 6);
  EXPECT_EQ(SortScheduleTable(0, 1), 1);
  EXPECT_EQ(sort_by_name(),
            (std::map<std::string, std::string>{{"Alpha", "0"}, {"beta", "1"}, {"gamma", "2"}}));
  // Status from high to low: beta 9, gamma 6, Alpha 4 become positions 0, 1, 2.
  EXPECT_EQ(SortScheduleTable(5, 0), 1);
  EXPECT_EQ(sort_by_name(),
            (std::map<std::string, std::string>{{"Alpha", "2"}, {"beta", "0"}, {"gamma", "1"}}));
  // Order 7 reports success and leaves the positions of the previous sort in place.
  EXPECT_EQ(SortScheduleTable(7, 1), 1);
  EXPECT_EQ(sort_by_name(),
            (std::map<std::string, std::string>{{"Alpha", "2"}, {"beta", "0"}, {"gamma", "1"}}));
}

}  // namespace
}  // namespace qr::planner
