// What follows a run: after-run updates, job results from the job table, status requests,
// settings, and missed schedules.

#include <gtest/gtest.h>

#include <cstring>

#include "catalog/table_definitions.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/indexed_table.h"
#include "scheduler/job_id.h"
#include "scheduler/job_result.h"
#include "scheduler/qrplanner.h"
#include "scheduler/schedule_status.h"
#include "scheduler/schedule_store.h"
#include "scheduler/scheduler_hooks.h"
#include "scheduler/tests/planner_fixture.h"

namespace qr::planner {
namespace {

using testing::row_values;
using testing::schedule_row;

// The present: Tuesday 10 February 2004, 12:00.
class ScheduleRun : public testing::PlannerTest {
 protected:
  // The hooks only count. The first is called when a change calls for a scheduler restart, the
  // second when missed schedules are released to run.
  void SetUp() override {
    PlannerTest::SetUp();
    set_scheduler_hooks({[this] { ++restarts_; }, [this] { ++wakes_; }});
  }
  // The hooks capture this fixture, so they are cleared before it goes away; a later call would
  // otherwise reach a destroyed object.
  void TearDown() override {
    set_scheduler_hooks({});
    PlannerTest::TearDown();
  }
  void put(const row_values& values) {
    testing::put_row(schedule_store::instance().schedule(), values);
  }
  std::vector<row_values> log_rows() {
    return testing::all_rows(schedule_store::instance().logs());
  }
  // GoogleTest builds a new fixture for each test, so both counts begin at 0; a test that loops
  // over cases must reset them itself.
  int restarts_ = 0, wakes_ = 0;
};

using update_function = int (*)(const char*, const char*, int, int);

// One row before an after-run update and what must be found afterwards. Only the columns named in
// after are compared, and logged tells whether exactly one log row or none is expected.
struct after_run_case {
  const char* what;
  update_function update;
  row_values before;
  int missed;
  row_values after;  // columns expected afterwards; REC_ID "new" for a fresh key
  bool logged;
};

// Every week on Monday and Friday. The run is Monday 9 February, one day before the fixture's
// present, so the next one is Friday the 13th at 10:00.
const row_values weekly{{"REC_TYPE", "5"},
                        {"NUM_WKS", "1"},
                        {"MON_IND", "1"},
                        {"FRI_IND", "1"},
                        {"NXT_RUN", "2004020910:00:00"}};
// Every three days, far behind. Steps of three from 31 January would land on 3, 6, 9 and 12
// February, but the expected next run is today, the 10th, at 22:00, which is still ahead at noon.
const row_values daily{{"REC_TYPE", "1"}, {"NUM_DAYS", "3"}, {"NXT_RUN", "2004013122:00:00"}};
// Four hours after 09:30 is 13:30, already ahead of noon, so one step is enough.
const row_values hourly{{"REC_TYPE", "2"}, {"NUM_HRS", "4"}, {"NXT_RUN", "2004021009:30:00"}};
// February has no day 31, so the next run falls on its last day, the 29th in the leap year 2004.
const row_values monthly{
    {"REC_TYPE", "3"}, {"NUM_MONS", "1"}, {"DAY_OF_MON", "31"}, {"NXT_RUN", "2004013109:00:00"}};
// Three hours before the present and with no interval: once this run is dealt with, nothing lies
// ahead.
const row_values one_time{{"REC_TYPE", "4"}, {"NXT_RUN", "2004021009:00:00"}};

// Values in more replace those of the same column in base. The base is taken by value, so the
// shared rows above stay unchanged.
row_values with(row_values base, const row_values& more) {
  for (const auto& [k, v] : more) base[k] = v;
  return base;
}

// A recurring schedule that ran moves to its next time under a new key; a missed one moves on but
// keeps its key. A run-now copies SAVE_RUNTM to LST_RUN and leaves NXT_RUN and the key alone,
// since the planned run is still to come. For a one-time schedule RUNNOW_IND decides: 1 keeps the
// run ahead, 2 means it had already run, so NXT_RUN is emptied. A service stop (STATUS 8) and a
// missed run write no log row.
const after_run_case after_run_cases[] = {
    {"weekly completed",
     UpdateWeeklyRecord,
     with(weekly, {{"STATUS", "2"}}),
     0,
     {{"STATUS", "9"},
      {"LST_STATUS", "2"},
      {"LST_RUN", "2004020910:00:00"},
      {"NXT_RUN", "2004021310:00:00"},
      {"REC_ID", "new"}},
     true},
    {"weekly with errors",
     UpdateWeeklyRecord,
     with(weekly, {{"STATUS", "3"}}),
     0,
     {{"STATUS", "9"}, {"LST_STATUS", "3"}, {"NXT_RUN", "2004021310:00:00"}},
     true},
    {"daily aborted, far behind",
     UpdateDailyRecord,
     with(daily, {{"STATUS", "1"}}),
     0,
     {{"STATUS", "9"}, {"LST_STATUS", "1"}, {"NXT_RUN", "2004021022:00:00"}},
     true},
    {"daily missed",
     UpdateDailyRecord,
     with(daily, {{"STATUS", "9"}, {"LST_STATUS", "5"}}),
     1,
     {{"STATUS", "9"},
      {"LST_STATUS", "5"},
      {"LST_RUN", "2004013122:00:00"},
      {"NXT_RUN", "2004021022:00:00"},
      {"REC_ID", "40290c60"}},
     false},
    {"daily run now",
     UpdateDailyRecord,
     with(daily, {{"STATUS", "2"}, {"RUNNOW_IND", "1"}, {"SAVE_RUNTM", "2004021011:00:00"}}),
     0,
     {{"STATUS", "9"},
      {"LST_RUN", "2004021011:00:00"},
      {"SAVE_RUNTM", ""},
      {"RUNNOW_IND", "0"},
      {"NXT_RUN", "2004013122:00:00"},
      {"REC_ID", "40290c60"}},
     true},
    {"hourly stopped by the service",
     UpdateHourlyRecord,
     with(hourly, {{"STATUS", "8"}}),
     0,
     {{"STATUS", "9"}, {"LST_STATUS", "8"}, {"NXT_RUN", "2004021013:30:00"}, {"REC_ID", "new"}},
     false},
    {"monthly completed",
     UpdateMonthlyRecord,
     with(monthly, {{"STATUS", "2"}}),
     0,
     {{"STATUS", "9"}, {"NXT_RUN", "2004022909:00:00"}, {"LST_RUN", "2004013109:00:00"}},
     true},
    {"one-time completed",
     UpdateOneTimeRecord,
     with(one_time, {{"STATUS", "2"}}),
     0,
     {{"STATUS", "0"},
      {"NXT_RUN", ""},
      {"LST_RUN", "2004021009:00:00"},
      {"LST_STATUS", "2"},
      {"REC_ID", "40290c60"}},
     true},
    {"one-time missed",
     UpdateOneTimeRecord,
     with(one_time, {{"STATUS", "9"}, {"LST_STATUS", "5"}}),
     1,
     {{"STATUS", "0"}, {"NXT_RUN", ""}, {"LST_STATUS", "5"}},
     false},
    {"one-time run now ahead of its time",
     UpdateOneTimeRecord,
     with(one_time, {{"NXT_RUN", "2004022009:00:00"},
                     {"STATUS", "2"},
                     {"RUNNOW_IND", "1"},
                     {"SAVE_RUNTM", "2004021011:00:00"}}),
     0,
     {{"STATUS", "9"}, {"NXT_RUN", "2004022009:00:00"}, {"LST_RUN", "2004021011:00:00"}},
     true},
    {"one-time run now after its run",
     UpdateOneTimeRecord,
     with(one_time, {{"NXT_RUN", "2004022009:00:00"},
                     {"STATUS", "1"},
                     {"RUNNOW_IND", "2"},
                     {"SAVE_RUNTM", "2004021011:00:00"}}),
     0,
     {{"STATUS", "0"}, {"NXT_RUN", ""}, {"LST_RUN", "2004021011:00:00"}},
     true},
};

TEST_F(ScheduleRun, AfterRunStateTable) {
  for (const after_run_case& c : after_run_cases) {
    SCOPED_TRACE(c.what);
    // Each case needs empty tables, because it expects one schedule row and at most one log row.
    // The tables are closed before their files are removed, and opening makes them anew.
    ASSERT_EQ(CloseSchTable(), 1);
    for (const char* f :
         {"SCHEDULE.DBF", "SCHEDULE.CDX", "SCHEDULE.FPT", "SCHLOGS.DBF", "SCHLOGS.CDX"})
      std::filesystem::remove(db_host() / f);
    ASSERT_EQ(OpenSchTable(db_.c_str()), 0);
    put(with(with(c.before, {{"REC_ID", "40290c60"}, {"SCH_NAME", "Job"}}), {}));
    restarts_ = 0;
    // The third argument asks for the scheduler restart counted below; the unknown-key test passes
    // 0 and expects none.
    ASSERT_EQ(c.update("40290c60", "402a0000", 1, c.missed), 1);
    auto rows = testing::all_rows(schedule_store::instance().schedule());
    ASSERT_EQ(rows.size(), 1u);
    for (const auto& [column, value] : c.after) {
      if (value == "new") {
        // The new key can't be foretold, so it is checked for being different from the old one and
        // for having the form of a made key.
        EXPECT_NE(rows[0][column], "40290c60");
        EXPECT_TRUE(is_job_key(rows[0][column], job_key_form::made));
      } else {
        EXPECT_EQ(rows[0][column], value) << column;
      }
    }
    const auto logs = log_rows();
    ASSERT_EQ(logs.size(), c.logged ? 1u : 0u);
    if (c.logged) {
      EXPECT_EQ(logs[0].at("REC_ID"), "402a0000");
      EXPECT_EQ(logs[0].at("SCH_NAME"), "Job");
      EXPECT_EQ(logs[0].at("REC_TYPE"), c.before.at("REC_TYPE"));
      // The logged time is the row's new LST_RUN, so for a run-now it is the saved start and not
      // the planned time.
      EXPECT_EQ(logs[0].at("LST_RUN"), rows[0]["LST_RUN"]);
      // Compared with the status from before the update, because by now the row's own STATUS is
      // back to 9 or 0.
      EXPECT_EQ(logs[0].at("LST_STATUS"), c.before.at("STATUS"));
    }
    EXPECT_EQ(restarts_, 1);
    EXPECT_EQ(schedule_changed(), 1);
  }
}

TEST_F(ScheduleRun, AfterRunOfAnUnknownKeyLeavesNoLock) {
  put(with(daily, {{"REC_ID", "40290c60"}, {"STATUS", "2"}}));
  EXPECT_EQ(UpdateDailyRecord("40290c6f", "zzzzzzzz", 0, 0), -1);
  // Pasted into a quoted comparison, this key would match every row; it must count as unknown,
  // like the one before.
  EXPECT_EQ(UpdateDailyRecord("'.OR.''='", "zzzzzzzz", 0, 0), -1);
  // This succeeds only if the two failed calls gave up their locks.
  EXPECT_EQ(UpdateDailyRecord("40290c60", "zzzzzzzz", 0, 0), 1);
  EXPECT_EQ(restarts_, 0);
  // The log takes the job key as the caller gives it, even one that is not hexadecimal.
  EXPECT_EQ(log_rows().at(0).at("REC_ID"), "zzzzzzzz");
}

class JobResult : public ScheduleRun {
 protected:
  // JobsTable.dbf with one job row per (key, STATUS_IND), optionally lacking a column.
  void make_jobs(const std::vector<std::pair<std::string, std::string>>& jobs,
                 const std::string& without = "") {
    catalog::table_definition def = catalog::jobs_table();
    // Works on a local copy of the definition. With an empty name no field is removed.
    std::erase_if(def.fields, [&](const xbase::field_def& f) { return f.name == without; });
    // A tag whose expression uses the dropped column has to go too, as its index could not be
    // built. The check for an empty name matters: find("") succeeds in every string, so without it
    // all tags would be erased.
    std::erase_if(def.tags, [&](const xbase::tag_def& t) {
      return !without.empty() && t.expression.find(without) != std::string::npos;
    });
    xbase::indexed_table t;
    ASSERT_EQ(t.create(db_host() / def.file, def.fields, def.tags), xbase::code::success);
    for (const auto& [key, status] : jobs) {
      // A record is begun, filled and then written by append; the column values have to be set
      // between the two calls.
      ASSERT_EQ(t.data().append_start(), xbase::code::success);
      t.data().set_text("REC_ID", key);
      t.data().set_text("BKP_DATE", "20040210120000");
      t.data().set_text("STATUS_IND", status);
      ASSERT_EQ(t.data().append(), xbase::code::success);
    }
  }
};

TEST_F(JobResult, StatusIndicatorMapsToTheScheduleStatus) {
  // 7 is no listed result, and it is expected to count as completed with errors, not as success.
  make_jobs({{"402a0000", "0"}, {"402a0001", "1"}, {"402a0002", "2"}, {"402a0003", "7"}});
  const std::pair<const char*, schedule_status> cases[] = {
      {"402a0000", schedule_status::aborted},
      {"402a0001", schedule_status::complete},
      {"402a0002", schedule_status::completed_with_errors},
      {"402a0003", schedule_status::completed_with_errors}};
  for (const auto& [key, expected] : cases) {
    // Reset on each pass, so a lookup that wrote nothing could not pass on the previous result.
    schedule_status got = schedule_status::none;
    ASSERT_EQ(lookup_job_result(key, got), 1) << key;
    EXPECT_EQ(got, expected) << key;
  }
  schedule_status got = schedule_status::none;
  EXPECT_EQ(lookup_job_result("402a00ff", got), -1);
  EXPECT_EQ(lookup_job_result("'.OR.''='", got), -1);
  EXPECT_EQ(CloseBackupTable(), 0);
}

// Each kind through each way a run can end: the job's result read from the job table as the
// runner reads it (STATUS_IND 0 stopped by the user, 1 completed, 2 completed with errors),
// a run the service's stop interrupted, and a run missed while no scheduler ran.
TEST_F(JobResult, EveryKindWithEveryOutcome) {
  // The expected next runs are those of the shared rows above, reckoned from noon on 10 February;
  // they are the same for each ending, missed or not.
  struct kind_case {
    const char* kind;
    update_function update;
    row_values row;
    const char* next;  // after the run; "" for none
  } const kinds[] = {{"hourly", UpdateHourlyRecord, hourly, "2004021013:30:00"},
                     {"daily", UpdateDailyRecord, daily, "2004021022:00:00"},
                     {"weekly", UpdateWeeklyRecord, weekly, "2004021310:00:00"},
                     {"monthly", UpdateMonthlyRecord, monthly, "2004022909:00:00"},
                     {"one-time", UpdateOneTimeRecord, one_time, ""}};
  // The order matters: the first three values, 0 to 2, serve below as the last digit of the job
  // key.
  enum class ending { job_stopped, job_completed, job_with_errors, service_stopped, missed };
  struct ending_case {
    const char* what;
    ending how;
    const char* lst_status;  // afterwards
    bool logged;
  } const endings[] = {{"job stopped by the user", ending::job_stopped, "1", true},
                       {"job completed", ending::job_completed, "2", true},
                       {"job completed with errors", ending::job_with_errors, "3", true},
                       {"interrupted by a service stop", ending::service_stopped, "8", false},
                       {"missed", ending::missed, "5", false}};
  make_jobs({{"40290c60", "0"}, {"40290c61", "1"}, {"40290c62", "2"}});
  int n = 0;
  for (const kind_case& k : kinds) {
    for (const ending_case& e : endings) {
      SCOPED_TRACE(std::string(k.kind) + ", " + e.what);
      // For example job_completed is 1 and gives "40290c61", the job stored with STATUS_IND 1. The
      // service stop (3) and the missed run (4) are capped to 2; their key is never looked up, and
      // they expect no log row.
      const std::string key = "40290c6" + std::to_string(std::min(int(e.how), 2));
      // Rows of all 25 combinations pile up in one table, so each gets its own eight-character
      // key, "40291000" to "40291024".
      const std::string schedule_key = "4029" + std::to_string(1000 + n++);
      // A missed run: the timer thread finds it passed and records it missed first.
      const bool missed = e.how == ending::missed;
      put(with(k.row, {{"REC_ID", schedule_key},
                       {"SCH_NAME", k.kind},
                       {"STATUS", "9"},
                       {"LST_STATUS", missed ? "5" : "0"}}));
      if (!missed) {
        // The runner marks the row running, and after the job its result.
        int status = 8;
        ASSERT_EQ(set_schedule_status(schedule_key, status), 1);
        // After a service stop there is no job result to read, so the row goes into the update
        // still at 8, and that becomes its LST_STATUS.
        if (e.how != ending::service_stopped) {
          schedule_status result = schedule_status::none;
          ASSERT_EQ(lookup_job_result(key, result), 1);
          status = status_value(result);
          ASSERT_EQ(set_schedule_status(schedule_key, status), 1);
        }
      }
      // The log grows over the combinations, so only the difference to this count is checked.
      const size_t logs_before = log_rows().size();
      ASSERT_EQ(k.update(schedule_key.c_str(), key.c_str(), 1, missed ? 1 : 0), 1);
      const bool once = std::string(k.kind) == "one-time";
      // Only a recurring schedule that ran gets a new key. The one-time and the missed ones are
      // found under the key they were stored with.
      const bool recurring_ran = !once && !missed;
      std::vector<row_values> rows;
      // Earlier endings of the same kind left rows with the same name and LST_RUN. Since the five
      // endings have five different last statuses, LST_STATUS picks out the one row of this pass.
      for (const auto& r : testing::all_rows(schedule_store::instance().schedule()))
        if (r.at("SCH_NAME") == k.kind && r.at("LST_RUN") == k.row.at("NXT_RUN") &&
            (recurring_ran ? r.at("REC_ID") != schedule_key : r.at("REC_ID") == schedule_key) &&
            r.at("LST_STATUS") == e.lst_status)
          rows.push_back(r);
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].at("STATUS"), once ? "0" : "9");
      EXPECT_EQ(rows[0].at("NXT_RUN"), k.next);
      // Holds for kept keys as well, since the keys stored above already have the made form.
      EXPECT_TRUE(is_job_key(rows[0].at("REC_ID"), job_key_form::made));
      const auto logs = log_rows();
      ASSERT_EQ(logs.size(), logs_before + (e.logged ? 1 : 0));
      if (e.logged) {
        EXPECT_EQ(logs.back().at("REC_ID"), key);
        EXPECT_EQ(logs.back().at("LST_STATUS"), e.lst_status);
        EXPECT_EQ(logs.back().at("REC_TYPE"), k.row.at("REC_TYPE"));
        EXPECT_EQ(logs.back().at("LST_RUN"), k.row.at("NXT_RUN"));
      }
    }
  }
}

TEST_F(JobResult, TableWithoutAColumnIsRefused) {
  make_jobs({}, "BKP_TYPE");
  EXPECT_EQ(OpenBackupTable(db_.c_str()), -1444);
  // Closing after a refused open is no error, nor is closing a second time.
  EXPECT_EQ(CloseBackupTable(), 0);
  EXPECT_EQ(CloseBackupTable(), 0);
  // A folder path of 300 characters is refused with its own code, different from that of a missing
  // column.
  EXPECT_EQ(OpenBackupTable(std::string(300, 'C').c_str()), -260);
}

TEST_F(ScheduleRun, ClientStatusRequests) {
  put(with(one_time, {{"REC_ID", "40290c60"},
                      {"STATUS", "0"},
                      {"NXT_RUN", " "},
                      {"LST_RUN", "2004020909:00:00"},
                      {"LST_STATUS", "2"}}));
  put(with(daily, {{"REC_ID", "40290c61"}, {"STATUS", "8"}}));
  // These may not be requested by a client and are refused whatever the row holds. Of the rest, 4
  // pauses, 6 runs now and 7 releases, as used below.
  for (int refused : {0, 1, 5, 8, 9, 10, 11}) {
    int status = refused;
    EXPECT_EQ(UpdateScheduleStatus("40290c60", status), -1615) << refused;
  }
  int status = 4;
  // The request itself is allowed, but the row is at 8, running, so it gets a different refusal
  // and keeps its status.
  EXPECT_EQ(UpdateScheduleStatus("40290c61", status), -1616);
  EXPECT_EQ(UpdateScheduleStatus("'.OR.''='", status), -1);
  EXPECT_EQ(schedule_row("40290c61")["STATUS"], "8");

  // Run now of a one-time schedule that ran.
  status = 6;
  ASSERT_EQ(UpdateScheduleStatus("40290c60", status), 1);
  EXPECT_EQ(status, 6);
  // 2 and not 1, because NXT_RUN is blank: there is no planned run to keep for afterwards.
  EXPECT_EQ(schedule_row("40290c60")["RUNNOW_IND"], "2");
  EXPECT_EQ(schedule_row("40290c60")["STATUS"], "6");
  // Exactly one restart also shows that none of the refused requests above caused one.
  EXPECT_EQ(restarts_, 1);

  // Pause, then release: it has no run ahead, so it goes back to no status, keeping its run.
  status = 4;
  ASSERT_EQ(UpdateScheduleStatus("40290c60", status), 1);
  status = 7;
  ASSERT_EQ(UpdateScheduleStatus("40290c60", status), 1);
  // The argument goes in as the request, 7, and comes back as the status the row really got.
  EXPECT_EQ(status, 0);
  const auto row = schedule_row("40290c60");
  EXPECT_EQ(row.at("LST_RUN"), "2004020909:00:00");
  EXPECT_EQ(row.at("LST_STATUS"), "2");
  EXPECT_EQ(row.at("STATUS"), "0");
}

TEST_F(ScheduleRun, ReleaseOfAPassedRun) {
  // Paused with its Monday run of 26 January long gone, while the next two rows are three hours
  // late and due exactly now.
  put(with(weekly, {{"REC_ID", "40290c60"}, {"STATUS", "4"}, {"NXT_RUN", "2004012610:00:00"}}));
  put(with(one_time, {{"REC_ID", "40290c61"}, {"STATUS", "4"}}));
  put(with(one_time, {{"REC_ID", "40290c62"}, {"STATUS", "4"}, {"NXT_RUN", "2004021012:00:00"}}));
  int status = 7;
  ASSERT_EQ(UpdateScheduleStatus("40290c60", status), 1);
  // The release records the passed run as missed: its time moves to LST_RUN with last status 5,
  // and the schedule waits for Friday the 13th.
  EXPECT_EQ(status, 9);
  auto row = schedule_row("40290c60");
  EXPECT_EQ(row["LST_STATUS"], "5");
  EXPECT_EQ(row["LST_RUN"], "2004012610:00:00");
  EXPECT_EQ(row["NXT_RUN"], "2004021310:00:00");
  EXPECT_EQ(row["STATUS"], "9");
  // A missed run leaves its trace in the schedule row only, not in the log.
  EXPECT_TRUE(log_rows().empty());

  status = 7;
  ASSERT_EQ(UpdateScheduleStatus("40290c61", status), 1);
  // A passed one-time run has nothing to wait for, so the release ends at 0 instead of 9.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(schedule_row("40290c61")["NXT_RUN"], "");
  EXPECT_EQ(schedule_row("40290c61")["LST_STATUS"], "5");

  // Due this very minute: not passed.
  status = 7;
  ASSERT_EQ(UpdateScheduleStatus("40290c62", status), 1);
  EXPECT_EQ(status, 9);
  EXPECT_EQ(schedule_row("40290c62")["NXT_RUN"], "2004021012:00:00");
}

TEST_F(ScheduleRun, RunnerStatusesAcceptOneToTen) {
  put(with(daily, {{"REC_ID", "40290c60"}, {"STATUS", "9"}}));
  // The values just outside both ends of the accepted range.
  for (int s : {0, 11}) {
    int status = s;
    EXPECT_EQ(set_schedule_status("40290c60", status), -1);
  }
  int status = 8;
  // 8 is refused when a client asks for it but accepted from the runner, and it causes no restart.
  EXPECT_EQ(set_schedule_status("40290c60", status), 1);
  EXPECT_EQ(schedule_row("40290c60")["STATUS"], "8");
  EXPECT_EQ(restarts_, 0);
}

TEST_F(ScheduleRun, SettingsOfOneSchedule) {
  put(with(monthly, {{"REC_ID", "40290c60"},
                     {"SCH_NAME", std::string(150, 'm')},
                     {"SCRIPT_PTH", "C:\\Jobs\\m.qkp"},
                     {"OVRWRT_IND", "1"}}));
  put(with(one_time, {{"REC_ID", "40290c61"}, {"NXT_RUN", " "}}));
  ScheduleSettings s{};
  std::strcpy(s.recId, "40290c60");
  ASSERT_EQ(GetScheduleSettings(s), 1);
  // The struct counts kinds from 0 and the table from 1: monthly is 3 in the row and 2 here, and
  // one-time is 4 and 3.
  EXPECT_EQ(s.recType, 2);
  EXPECT_EQ(s.interval, 1);
  EXPECT_EQ(s.dayOfMonth, 31);
  EXPECT_EQ(s.dayOfWeek[1], 0);
  // A name of 150 letters is cut to 99 and still ends with a null, so it can be read as a C
  // string.
  EXPECT_EQ(std::string(s.name), std::string(99, 'm'));
  EXPECT_STREQ(s.scriptPath, "C:\\Jobs\\m.qkp");
  EXPECT_EQ(s.overwrite, 1);
  EXPECT_EQ(s.nextRun, testing::instant(testing::at(2004, 1, 31, 9, 0)));

  std::strcpy(s.recId, "40290c61");
  ASSERT_EQ(GetScheduleSettings(s), 1);
  EXPECT_EQ(s.recType, 3);
  // A blank NXT_RUN is given as -1, so callers must test for it before they treat the value as a
  // time.
  EXPECT_EQ(s.nextRun, -1);
  std::strcpy(s.recId, "40290c6f");
  // An unknown key gives 0 here, where the update calls give -1.
  EXPECT_EQ(GetScheduleSettings(s), 0);
}

TEST_F(ScheduleRun, MissedSchedulesSinceTheStop) {
  // With no stop time on record there is nothing to compare with, so nothing counts as missed.
  EXPECT_EQ(CheckForMissedSchedules(), 0);
  // The pack marker, numbered 0 too, comes first and holds no stop time.
  put({{"REC_ID", "del_info"}, {"DELETE_IND", "1"}});
  EXPECT_EQ(CheckForMissedSchedules(), 0);
  // The row numbered 0 carries the stop time in LST_RUN: 10 February, 18:00. The rows below are
  // judged against it.
  put({{"SCH_ID", "0"}, {"LST_RUN", "2004021018:00:00"}});
  // Its run at 06:00 on the 11th falls after the stop, so it must be released.
  put(with(
      weekly,
      {{"REC_ID", "40290c60"}, {"SCH_ID", "1"}, {"STATUS", "5"}, {"NXT_RUN", "2004021106:00:00"}}));
  // Same status, but its run on 1 February lies before the stop, so it must stay at 5.
  put(with(
      weekly,
      {{"REC_ID", "40290c61"}, {"SCH_ID", "2"}, {"STATUS", "5"}, {"NXT_RUN", "2004020106:00:00"}}));
  // Has no run ahead any more; it counts through its last run, marked missed at 20:00, two hours
  // after the stop.
  put(with(one_time, {{"REC_ID", "40290c62"},
                      {"SCH_ID", "3"},
                      {"STATUS", "0"},
                      {"NXT_RUN", " "},
                      {"LST_RUN", "2004021020:00:00"},
                      {"LST_STATUS", "5"}}));
  // Would count as well, with a miss at 19:00, but it is deleted before the check and must not
  // come back.
  put(with(weekly, {{"REC_ID", "40290c63"},
                    {"SCH_ID", "4"},
                    {"STATUS", "9"},
                    {"LST_RUN", "2004021019:00:00"},
                    {"LST_STATUS", "5"}}));
  ASSERT_EQ(DeleteSchedule("40290c63"), 1);
  ASSERT_EQ(CheckForMissedSchedules(), 1);
  ASSERT_EQ(RunMissedSchedules(), 1);
  EXPECT_EQ(schedule_row("40290c60")["RUNNOW_IND"], "1");
  EXPECT_EQ(schedule_row("40290c60")["STATUS"], "6");
  EXPECT_EQ(schedule_row("40290c61")["STATUS"], "5");
  EXPECT_EQ(schedule_row("40290c62")["RUNNOW_IND"], "2");
  EXPECT_EQ(schedule_row("40290c62")["STATUS"], "6");
  // Two schedules are released with a single wake-up.
  EXPECT_EQ(wakes_, 1);
  const auto deleted = testing::rows_of(schedule_store::instance().schedule(), "40290c63");
  EXPECT_TRUE(deleted.empty());

  // The missed one-time schedule, run now by the runner (which writes its start into NXT_RUN
  // as its own time has passed), ends with no run ahead.
  int status = 8;
  ASSERT_EQ(set_schedule_status("40290c62", status), 1);
  status = 2;
  ASSERT_EQ(set_schedule_status("40290c62", status), 1);
  // RUNNOW_IND was set to 2 by the release, so this update clears the run ahead and resets the
  // indicator.
  ASSERT_EQ(UpdateOneTimeRecord("40290c62", "402a0000", 1, 0), 1);
  const auto row = schedule_row("40290c62");
  EXPECT_EQ(row.at("STATUS"), "0");
  EXPECT_EQ(row.at("NXT_RUN"), "");
  EXPECT_EQ(row.at("RUNNOW_IND"), "0");

  // A second run finds the set released.
  ASSERT_EQ(RunMissedSchedules(), 1);
  EXPECT_EQ(schedule_row("40290c61")["STATUS"], "5");
  // The repeated call returns 1 too, but releases nothing and so does not wake the scheduler
  // again.
  EXPECT_EQ(wakes_, 1);
}

}  // namespace
}  // namespace qr::planner
