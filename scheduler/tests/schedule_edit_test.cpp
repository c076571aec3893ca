// Adding, changing, listing and deleting schedules.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "catalog/table_definitions.h"
#include "scheduler/job_id.h"
#include "scheduler/key_use.h"
#include "scheduler/planner_clock.h"
#include "scheduler/qrplanner.h"
#include "scheduler/schedule_numbers.h"
#include "scheduler/schedule_registration.h"
#include "scheduler/schedule_store.h"
#include "scheduler/scheduler_hooks.h"
#include "scheduler/tests/planner_fixture.h"

namespace qr::planner {
namespace {

using testing::at;
using testing::instant;
using testing::schedule_row;

// The present of every test: Tuesday 10 February 2004, 12:00 (PlannerTest's clock).
class ScheduleEdit : public testing::PlannerTest {
 protected:
  void SetUp() override {
    PlannerTest::SetUp();
    // The restart hook only counts, so no scheduler thread is started by these tests.
    set_scheduler_hooks({[this] { ++restarts_; }, {}});
  }
  void TearDown() override {
    // Removed before the base closes the tables, because the hook holds a pointer to this fixture.
    set_scheduler_hooks({});
    PlannerTest::TearDown();
  }
  // Adds a daily schedule; gives the key it got.
  std::string add_daily(const char* key, const char* name, int64_t start, int days = 1) {
    // Eight characters and the terminator. The Add functions write a fresh key into this buffer
    // when the given one is taken, so the buffer is returned and not the argument.
    char id[9] = {};
    std::snprintf(id, sizeof id, "%s", key);
    EXPECT_EQ(AddDailyRecord(name, start, id, days, "C:\\Jobs\\a.qkp", 1, 0), 1) << key;
    return id;
  }
  // Counts restart requests; tests set it to 0 just before the call they look at.
  int restarts_ = 0;
};

TEST_F(ScheduleEdit, AddsNumberAndComputeTheFirstRun) {
  // A row numbered 0, as StopScheduler leaves one: it must not shift the numbering, so the first
  // schedule still gets 1.
  testing::put_row(schedule_store::instance().schedule(), {{"SCH_ID", "0"}, {"LST_RUN", "x"}});
  // Two minutes before the present, so the schedule is due at once: status 6, queued, with its
  // next run left at 11:58.
  add_daily("40290c60", "Past daily", instant(at(2004, 2, 10, 11, 58)));
  auto row = schedule_row("40290c60");
  EXPECT_EQ(row["SCH_ID"], "1");
  EXPECT_EQ(row["SORT"], "1");
  EXPECT_EQ(row["STATUS"], "6");
  EXPECT_EQ(row["NXT_RUN"], "2004021011:58:00");
  EXPECT_EQ(row["REC_TYPE"], "1");
  EXPECT_EQ(row["NUM_DAYS"], "1");
  EXPECT_EQ(row["SCRIPT_PTH"], "C:\\Jobs\\a.qkp");
  EXPECT_EQ(row["LST_RUN"], "");
  EXPECT_EQ(restarts_, 1);

  char weekly[9] = "40290c61";
  // The seven day flags begin with Sunday and stand between two other numbers; Monday and Thursday
  // are set. The start is a Tuesday, so the first run is Thursday the 12th, and the interval of
  // three weeks does not put it off.
  ASSERT_EQ(AddWeeklyRecord("Weekly", instant(at(2004, 2, 10, 20, 0)), weekly, 3, "s", 0, 0, 1, 0,
                            0, 1, 0, 0, 1),
            1);
  row = schedule_row("40290c61");
  EXPECT_EQ(row["NXT_RUN"], "2004021220:00:00");
  EXPECT_EQ(row["STATUS"], "9");
  EXPECT_EQ(row["SCH_ID"], "2");
  EXPECT_EQ(row["NUM_WKS"], "3");
  EXPECT_EQ(row["QVIGIL_IND"], "1");

  char monthly[9] = "40290c62";
  ASSERT_EQ(AddMonthlyRecord("Monthly", instant(at(2004, 2, 12, 10, 0)), monthly, 31, 1, "s", 0, 0),
            1);
  // Day 31 is cut to the 29th, the last day of February 2004.
  EXPECT_EQ(schedule_row("40290c62")["NXT_RUN"], "2004022910:00:00");

  char once[9] = "40290c63";
  // A name longer than its column is cut to 240 characters and not refused.
  ASSERT_EQ(AddOneTimeRecord(std::string(300, 'n').c_str(), instant(at(2004, 3, 1, 9, 0)), once,
                             "s", 0, 1, 0),
            1);
  row = schedule_row("40290c63");
  EXPECT_EQ(row["REC_TYPE"], "4");
  EXPECT_EQ(row["SCH_NAME"], std::string(240, 'n'));
}

TEST_F(ScheduleEdit, AddWithATakenKeyGetsAFreshOne) {
  const int64_t start = instant(at(2004, 2, 11, 9, 0));
  add_daily("40290c60", "First", start);
  // The taken key is no error: the call succeeds under another key, and the first schedule keeps
  // its own.
  const std::string second = add_daily("40290c60", "Second", start);
  EXPECT_NE(second, "40290c60");
  EXPECT_EQ(second.size(), 8u);
  EXPECT_EQ(schedule_row(second)["SCH_NAME"], "Second");
  EXPECT_EQ(schedule_row("40290c60")["SCH_NAME"], "First");
}

TEST_F(ScheduleEdit, FreshKeysStepPastKeysOfTheLogAndTheJobTable) {
  // Fresh keys count up from the present. With the clock at base, the log takes that second's key,
  // the job table the next and a schedule the third, so the first free key is at least base + 3.
  const int64_t base = 0x7e000000;
  testing::set_fixed_clock(base);
  testing::put_row(schedule_store::instance().logs(), {{"REC_ID", job_key_of(base)}});
  catalog::catalog_table jobs;
  ASSERT_EQ(jobs.open(db_host() / catalog::jobs_table().file, catalog::jobs_table(), -260, -270),
            0);
  testing::put_row(jobs, {{"REC_ID", job_key_of(base + 1)}, {"BKP_DATE", "20040210120000"}});
  jobs.close();
  add_daily(job_key_of(base + 2).c_str(), "Holds a key", base + 3600);
  for (int64_t k = base; k < base + 3; ++k) EXPECT_TRUE(job_key_taken(job_key_of(k)));
  const std::string fresh = fresh_job_key();
  // Keys are compared as text, which follows their numeric order because they have the same
  // length.
  EXPECT_GE(fresh, job_key_of(base + 3));
  EXPECT_FALSE(job_key_taken(fresh));
}

TEST_F(ScheduleEdit, SchedulerIsAskedOnceTheTablesAreFree) {
  // The hook stands for a scheduler restart, which waits for threads that use the tables.
  bool tables_free = false;
  set_scheduler_hooks({[&] {
                         std::thread other([&] {
                           // Tried from another thread, since a try on the calling thread would
                           // not tell whether others are kept out.
                           tables_free = schedule_store::instance().lock().try_lock();
                           if (tables_free) schedule_store::instance().lock().unlock();
                         });
                         // Joined inside the hook, so the result is there before the Add call
                         // returns.
                         other.join();
                       },
                       {}});
  add_daily("40290c60", "a", instant(at(2004, 2, 11, 9, 0)));
  EXPECT_TRUE(tables_free);
}

TEST_F(ScheduleEdit, RefusedInputsWriteNothing) {
  const int64_t start = instant(at(2004, 2, 11, 9, 0));
  char id[9] = "40290c60";
  EXPECT_EQ(AddWeeklyRecord("w", start, id, 1, "s", 0, 0, 0, 0, 0, 0, 0, 0, 0), -1612);
  // Monday is flagged here, so the interval of 0 is the one thing left to refuse.
  EXPECT_EQ(AddWeeklyRecord("w", start, id, 0, "s", 0, 0, 1, 0, 0, 0, 0, 0, 0), -1610);
  EXPECT_EQ(AddDailyRecord("d", start, id, 0, "s", 0, 0), -1610);
  EXPECT_EQ(AddHourlyRecord("h", start, id, -3, "s", 0, 0), -1610);
  EXPECT_EQ(AddMonthlyRecord("m", start, id, 15, 0, "s", 0, 0), -1610);
  EXPECT_EQ(AddMonthlyRecord("m", start, id, 0, 1, "s", 0, 0), -1611);
  EXPECT_EQ(AddMonthlyRecord("m", start, id, 32, 1, "s", 0, 0), -1611);
  // So many seconds lie far beyond the years a schedule time can express.
  EXPECT_EQ(AddDailyRecord("d", int64_t(1) << 60, id, 1, "s", 0, 0), -1613);
  // A key must be eight lower-case hexadecimal digits. These fail by their characters, by their
  // upper case and by their length.
  for (const char* key : {"'.OR.''='", "40290C60", "4029"}) {
    char bad[9] = {};
    // The first key has nine characters and is cut to eight; the zeroed ninth byte keeps the
    // buffer terminated.
    std::strncpy(bad, key, 8);
    EXPECT_EQ(AddDailyRecord("d", start, bad, 1, "s", 0, 0), -1600) << key;
  }
  EXPECT_TRUE(testing::all_rows(schedule_store::instance().schedule()).empty());
  // A refused call must not restart the scheduler either.
  EXPECT_EQ(restarts_, 0);
}

// The record of who registered a schedule goes with its row: made with it, made afresh when
// its script changes, dropped with it; a row added for no one never takes a record a former
// row of its key left.
TEST_F(ScheduleEdit, TheRegistrationLivesAndDiesWithItsRow) {
  const schedule_registration by_user{1234, {1234, 0100000, 1, false}, ""};
  {
    // Calls made while this object lives register their schedules for by_user; the block ends it
    // before the checks.
    const registering as_user(by_user);
    add_daily("40290c70", "Registered", instant(at(2004, 2, 11, 9, 0)));
  }
  auto found = find_registration("40290c70");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->user, 1234u);
  EXPECT_TRUE(found->script.same_file_as(by_user.script));
  // by_user carries an empty path, so the stored one comes from the script given to the call.
  EXPECT_EQ(found->script_path, "C:\\Jobs\\a.qkp");
  {
    const registering as_user(by_user);
    ASSERT_EQ(ModifyDailyRecord("40290c70", "R", instant(at(2004, 2, 11, 9, 0)), 1,
                                "C:\\Jobs\\b.qkp", 0),
              1);
  }
  found = find_registration("40290c70");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->script_path, "C:\\Jobs\\b.qkp");
  ASSERT_EQ(DeleteSchedule("40290c70"), 1);
  EXPECT_FALSE(find_registration("40290c70"));

  // A record that outlived its row (the registry kept it when the row went another way).
  {
    const registering as_user(by_user);
    // Held while the record is made directly, without an Add function, and released with the block
    // before add_daily runs.
    const store_hold hold;
    ASSERT_TRUE(record_pending_registration("40290c71", "C:\\Jobs\\a.qkp"));
  }
  ASSERT_TRUE(find_registration("40290c71"));
  // The key comes back unchanged, so a leftover record alone does not make a key count as taken.
  // Nobody is registering now, and the old record has to go.
  ASSERT_EQ(add_daily("40290c71", "Unregistered", instant(at(2004, 2, 11, 9, 0))), "40290c71");
  EXPECT_FALSE(find_registration("40290c71"));
}

TEST_F(ScheduleEdit, RenumberingClosesGaps) {
  catalog::catalog_table& t = schedule_store::instance().schedule();
  // Zero stays as it is and equal numbers stay equal, so a shared number is not split: 2 and 2
  // become 1 and 1, 5 becomes 2 and 9 becomes 3.
  const char* numbers[] = {"0", "2", "2", "5", "9"};
  for (int i = 0; i < 5; ++i)
    testing::put_row(t, {{"SCH_ID", numbers[i]}, {"REC_ID", "4029000" + std::to_string(i)}});
  ASSERT_EQ(RenumberSchedules(), 1);
  std::vector<std::string> got;
  for (const auto& r : testing::all_rows(t)) got.push_back(r.at("SCH_ID"));
  EXPECT_EQ(got, (std::vector<std::string>{"0", "1", "1", "2", "3"}));
}

TEST_F(ScheduleEdit, ModifyRewritesOnlyWaitingSchedules) {
  add_daily("40290c60", "Daily", instant(at(2004, 2, 12, 9, 0)));
  catalog::catalog_table& t = schedule_store::instance().schedule();
  // A missed run (status 5) with the number, kind and name of the first schedule but a key of its
  // own. The change made through 40290c60 is expected to reach it too.
  testing::put_row(t, {{"SCH_ID", "1"},
                       {"REC_ID", "40290c6f"},
                       {"STATUS", "5"},
                       {"REC_TYPE", "1"},
                       {"SCH_NAME", "Daily"}});
  // Already queued (status 6), so a change to it is refused below.
  testing::put_row(t, {{"SCH_ID", "2"}, {"REC_ID", "40290c61"}, {"STATUS", "6"}});
  restarts_ = 0;
  // Every two days from 08:00 today, changed at 12:00: 08:00 two days on, still waiting.
  ASSERT_EQ(ModifyDailyRecord("40290c60", "Renamed", instant(at(2004, 2, 10, 8, 0)), 2, "t", 0), 1);
  auto row = schedule_row("40290c60");
  EXPECT_EQ(row["NXT_RUN"], "2004021208:00:00");
  EXPECT_EQ(row["STATUS"], "9");
  EXPECT_EQ(row["NUM_DAYS"], "2");
  EXPECT_EQ(schedule_row("40290c6f")["SCH_NAME"], "Renamed");
  EXPECT_EQ(schedule_row("40290c6f")["NUM_DAYS"], "2");
  EXPECT_EQ(restarts_, 1);

  // An hourly schedule starting a minute ahead keeps waiting for that minute.
  ASSERT_EQ(ModifyHourlyRecord("40290c60", "H", instant(at(2004, 2, 10, 12, 1)), 2, "t", 0), 1);
  EXPECT_EQ(schedule_row("40290c60")["NXT_RUN"], "2004021012:01:00");
  EXPECT_EQ(schedule_row("40290c60")["STATUS"], "9");
  // The two in the call are hours now, and the day interval left by the daily rule is cleared.
  EXPECT_EQ(schedule_row("40290c60")["NUM_DAYS"], "0");
  // A queued schedule and a malformed key give the same -1, and the row keeps its status.
  EXPECT_EQ(ModifyDailyRecord("40290c61", "x", instant(at(2004, 2, 12, 9, 0)), 1, "t", 0), -1);
  EXPECT_EQ(ModifyDailyRecord("'.OR.''='", "x", instant(at(2004, 2, 12, 9, 0)), 1, "t", 0), -1);
  EXPECT_EQ(schedule_row("40290c61")["STATUS"], "6");

  // Into a weekly schedule and back: the day flags go with the kind.
  ASSERT_EQ(ModifyWeeklyRecord("40290c60", "W", instant(at(2004, 2, 10, 23, 0)), 2, "t", 0, 0, 0, 0,
                               1, 0, 0, 0),
            1);
  row = schedule_row("40290c60");
  // Wednesday is the flagged day, and the start is Tuesday the 10th at 23:00. The first run is the
  // next evening, as the two-week interval does not apply to it.
  EXPECT_EQ(row["NXT_RUN"], "2004021123:00:00");
  EXPECT_EQ(row["WED_IND"], "1");
  ASSERT_EQ(ModifyDailyRecord("40290c60", "D", instant(at(2004, 2, 11, 9, 0)), 1, "t", 0), 1);
  row = schedule_row("40290c60");
  EXPECT_EQ(row["WED_IND"], "0");
  EXPECT_EQ(row["NUM_WKS"], "0");
  EXPECT_EQ(row["REC_TYPE"], "1");
  // A change is held to the same rule as an addition: a weekly schedule needs a flagged day.
  EXPECT_EQ(ModifyWeeklyRecord("40290c60", "W", instant(at(2004, 2, 10, 23, 0)), 1, "t", 0, 0, 0, 0,
                               0, 0, 0, 0),
            -1612);
}

TEST_F(ScheduleEdit, ModifiedOneTimeScheduleIsArmed) {
  catalog::catalog_table& t = schedule_store::instance().schedule();
  // A one-time schedule that has already run: status 0 and no next run. Changing it must make it
  // wait again, while the time of its last run is kept.
  testing::put_row(t, {{"SCH_ID", "1"},
                       {"REC_ID", "40290c60"},
                       {"STATUS", "0"},
                       {"REC_TYPE", "4"},
                       {"NXT_RUN", " "},
                       {"LST_RUN", "2004020909:00:00"}});
  ASSERT_EQ(ModifyOneTimeRecord("40290c60", "Once", instant(at(2004, 2, 20, 9, 0)), "s", 0), 1);
  auto row = schedule_row("40290c60");
  EXPECT_EQ(row["STATUS"], "9");
  EXPECT_EQ(row["NXT_RUN"], "2004022009:00:00");
  EXPECT_EQ(row["LST_RUN"], "2004020909:00:00");
  EXPECT_EQ(restarts_, 1);
}

class ScheduleList : public ScheduleEdit {
 protected:
  // Reads one caller's list to its end. The limit of 50 turns a list that never ends into a failed
  // comparison instead of a hang.
  std::vector<std::string> names(caller_context caller = 0) {
    std::vector<std::string> out;
    DisplayQueueInfo info{};
    while (DisplayQueue(info, caller) == 1 && out.size() < 50) out.push_back(info.name);
    return out;
  }
};

TEST_F(ScheduleList, ListInSortOrderPerCaller) {
  DisplayQueueInfo info{};
  EXPECT_EQ(DisplayQueue(info), 0);
  catalog::catalog_table& t = schedule_store::instance().schedule();
  // The rows are put in the order 3, 1, 2, so the order expected below can come only from SORT.
  testing::put_row(t, {{"REC_ID", "40290c63"}, {"SORT", "3"}, {"SCH_NAME", "c"}});
  testing::put_row(t, {{"REC_ID", "40290c61"},
                       {"SORT", "1"},
                       {"SCH_NAME", "a"},
                       {"NXT_RUN", "2004021109:00:00"},
                       {"STATUS", "9"},
                       {"REC_TYPE", "5"}});
  testing::put_row(t, {{"REC_ID", "40290c62"}, {"SORT", "2"}, {"SCH_NAME", "b"}});
  // The pack marker has the lowest SORT and would head the list if it were not left out.
  testing::put_row(t, {{"REC_ID", "del_info"}, {"SORT", "0"}});
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
  // Reaching the end resets the caller's place, so a second reading starts at the top again.
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));

  ASSERT_EQ(DisplayQueue(info, 1), 1);
  EXPECT_STREQ(info.nextRun, "2004021109:00:00");
  EXPECT_STREQ(info.recId, "40290c61");
  EXPECT_EQ(info.status, 9);
  EXPECT_EQ(info.recType, 5);
  // Another caller starts at the top; the first continues where it was.
  EXPECT_EQ(names(2).size(), 3u);
  DisplayQueueInfo probe = info;
  // With this flag set the call returns 1 but fills in no schedule and does not move the caller's
  // place: the next plain call gives "b", the one after "a".
  probe.checkForChanges = 1;
  std::strcpy(probe.name, "untouched");
  ASSERT_EQ(DisplayQueue(probe, 1), 1);
  EXPECT_STREQ(probe.name, "untouched");
  ASSERT_EQ(DisplayQueue(info, 1), 1);
  EXPECT_STREQ(info.name, "b");
}

TEST_F(ScheduleList, InjectedKeyDeletesNothing) {
  const int64_t start = instant(at(2004, 2, 11, 9, 0));
  add_daily("40290c60", "a", start);
  add_daily("40290c61", "b", start);
  // Used as part of a row filter, the keys with quotes and operators could make it match all rows.
  // The second is one character short.
  for (const char* key : {"'.OR.''='", "40290c6", "' .OR. .T. .OR. '", ""})
    EXPECT_EQ(DeleteSchedule(key), -1) << key;
  EXPECT_EQ(DeleteScheduleLog("'.OR.''='"), -1);
  // Reads the file outside the scheduler's handles and shows deletion marks, so a row wrongly
  // marked would be seen even though it is still there.
  const auto table = catalog::testing::read_with_dbfread(schedule_file());
  ASSERT_TRUE(table.read);
  ASSERT_EQ(table.rows.size(), 2u);
  for (const auto& row : table.rows) EXPECT_FALSE(row.deleted);
}

TEST_F(ScheduleList, DeletingRenumbersAndMarksThePack) {
  const int64_t start = instant(at(2004, 2, 11, 9, 0));
  add_daily("40290c60", "a", start);
  add_daily("40290c61", "b", start);
  EXPECT_EQ(DeleteSchedule("40290c6f"), -1);
  // A deletion that found nothing leaves no pack marker.
  EXPECT_TRUE(schedule_row("del_info").empty());
  restarts_ = 0;
  ASSERT_EQ(DeleteSchedule("40290c60"), 1);
  EXPECT_TRUE(schedule_row("40290c60").empty());
  // The remaining schedule moves up from 2 to 1 to close the gap.
  EXPECT_EQ(schedule_row("40290c61")["SCH_ID"], "1");
  EXPECT_EQ(schedule_row("del_info")["DELETE_IND"], "1");
  EXPECT_EQ(restarts_, 1);
}

TEST_F(ScheduleList, LogRowsOfARunByKeyAndByShownTime) {
  catalog::catalog_table& logs = schedule_store::instance().logs();
  // The quote in the name must survive the search by name below.
  testing::put_row(logs, {{"REC_TYPE", "1"},
                          {"SCH_NAME", "Bob's"},
                          {"LST_RUN", "2004021322:30:00"},
                          {"LST_STATUS", "2"},
                          {"REC_ID", "402d5d40"}});
  char key[9] = {};
  int type = 1, status = 2;
  // The time is given as it is shown to users, on a 12-hour clock without seconds: 10:30 PM has to
  // find the stored 22:30:00.
  ASSERT_EQ(GetScheduleLogRecID("Bob's", "02/13/2004 10:30 PM", type, status, key), 1);
  EXPECT_STREQ(key, "402d5d40");
  // Name and time still fit, but a different status is enough to find nothing.
  status = 3;
  EXPECT_EQ(GetScheduleLogRecID("Bob's", "02/13/2004 10:30 PM", type, status, key), -1);
  ASSERT_EQ(DeleteScheduleLog("402d5d40"), 1);
  EXPECT_TRUE(testing::rows_of(logs, "402d5d40").empty());
  // The log table keeps its pack mark in LST_STATUS, where the schedule table uses DELETE_IND.
  EXPECT_EQ(testing::rows_of(logs, "del_info").at(0).at("LST_STATUS"), "1");
}

TEST_F(ScheduleList, QueuedAndMissedKeysByNextRun) {
  catalog::catalog_table& t = schedule_store::instance().schedule();
  char key[9] = {};
  EXPECT_EQ(GetMissedBackups(key), 0);
  // The later run is stored first, so the expected order must come from NXT_RUN and not from the
  // file.
  testing::put_row(t, {{"REC_ID", "40290c62"}, {"STATUS", "6"}, {"NXT_RUN", "2004021109:00:00"}});
  testing::put_row(t, {{"REC_ID", "40290c61"}, {"STATUS", "6"}, {"NXT_RUN", "2004021009:00:00"}});
  testing::put_row(t, {{"REC_ID", "40290c63"}, {"STATUS", "5"}, {"NXT_RUN", "2004021009:00:00"}});
  std::vector<std::string> got;
  while (GetQueuedBackups(key) == 1) got.push_back(key);
  EXPECT_EQ(got, (std::vector<std::string>{"40290c61", "40290c62"}));
  // Status 5 is listed here and was absent from the queued keys. The following 0 ends this list.
  ASSERT_EQ(GetMissedBackups(key), 1);
  EXPECT_STREQ(key, "40290c63");
  EXPECT_EQ(GetMissedBackups(key), 0);
  // 0 means that a row matched, and -1 that none did.
  EXPECT_EQ(QueryScheduleTable(".NOT.DELETED().AND.STATUS = 6", "ASCEND(NXT_RUN)"), 0);
  EXPECT_EQ(QueryScheduleTable(".NOT.DELETED().AND.STATUS = 7", ""), -1);
  // An expression that cannot be parsed has its own code: -741 for the filter, -742 for the sort
  // order.
  EXPECT_EQ(QueryScheduleTable(".NOT.(", ""), -741);
  EXPECT_EQ(QueryScheduleTable("", "ASCEND("), -742);
}

}  // namespace
}  // namespace qr::planner
