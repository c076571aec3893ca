// The scheduler's threads: the first start, the timer thread's passes and the job runner,
// with the engine's control object played by a double that runs each job at once.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalog/table_definitions.h"
#include "foundation/run_copy.h"
#include "platform/sync/event.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/indexed_table.h"
#include "scheduler/engine_control.h"
#include "scheduler/planner_clock.h"
#include "scheduler/qrplanner.h"
#include "scheduler/schedule_registration.h"
#include "scheduler/schedule_store.h"
#include "scheduler/scheduler_hooks.h"
#include "scheduler/scheduler_threads.h"
#include "scheduler/tests/planner_fixture.h"

namespace qr::planner {
namespace {

using testing::row_values;
using testing::schedule_row;

// Generous: nothing here waits for a clock, only for threads to get round to their work.
constexpr uint32_t patience_ms = 60000;

// The engine as the scheduler sees it: each started job "runs" at once. It records what it
// was asked, looks at the run copy as the engine would read it, writes the job's row into
// the job table (unless the job is to leave none), removes the run copy and sets the
// completion events, as the engine does at a job's end.
class engine_double {
 public:
  struct call {
    sec::identity owner;
    _QR_JOBINFO order;
    bool copy_present = false;
    uint32_t copy_owner = 0;
    std::string copy_text;
  };

  engine_double(std::filesystem::path program, std::filesystem::path jobs)
      : program_(std::move(program)), jobs_(std::move(jobs)) {}

  int JobStart(const sec::identity& owner, _QR_JOBINFO& order) {
    const std::lock_guard hold(lock_);
    call c;
    c.owner = owner;
    c.order = order;
    const std::string key = run_copy_key(order.xmlfile);
    EXPECT_EQ(key, std::string(order.cjobid));
    const std::filesystem::path copy = program_ / "runs" / (key + ".xml");
    struct stat st {};
    c.copy_present = ::lstat(copy.c_str(), &st) == 0;
    c.copy_owner = st.st_uid;
    std::ifstream in(copy);
    c.copy_text.assign(std::istreambuf_iterator<char>(in), {});
    calls.push_back(c);
    if (refusals > 0) {
      --refusals;
      return 3;
    }
    std::snprintf(order.cjobid, sizeof order.cjobid, "%s", key.c_str());
    const auto outcome = outcomes.find(c.copy_text);
    if (outcome == outcomes.end() || !outcome->second.empty()) {
      xbase::indexed_table t;
      EXPECT_EQ(t.open(jobs_, catalog::jobs_table().tags), xbase::code::success);
      EXPECT_EQ(t.data().append_start(), xbase::code::success);
      t.data().set_text("REC_ID", key);
      t.data().set_text("BKP_DATE", "20040210120000");
      t.data().set_text("STATUS_IND", outcome == outcomes.end() ? "1" : outcome->second);
      EXPECT_EQ(t.data().append(), xbase::code::success);
    }
    std::filesystem::remove(copy);
    sync::event done;
    if (done.open("Global\\QrJobComplete") == sync::status::ok) done.set();
    if (done.open("Global\\QrSchJobComplete") == sync::status::ok) done.set();
    return 0;
  }

  int GetStatus(_QR_STATUS& status) {
    status.JobInProgress = busy ? 1 : 0;
    return 0;
  }

  std::vector<std::string> scripts_run() {
    const std::lock_guard hold(lock_);
    std::vector<std::string> out;
    for (const call& c : calls) out.push_back(c.copy_text);
    return out;
  }

  void report(const std::string& error) {
    const std::lock_guard hold(lock_);
    errors.push_back(error);
  }

  std::vector<call> calls;
  std::vector<std::string> errors;
  int refusals = 0;
  std::atomic<bool> busy{false};
  // STATUS_IND a job of a script text records; "" records no row (a stopped job).
  std::map<std::string, std::string> outcomes;

 private:
  std::mutex lock_;
  std::filesystem::path program_, jobs_;
};

class SchedulerThreads : public testing::PlannerTest {
 protected:
  void SetUp() override {
    PlannerTest::SetUp();
    ::setenv("QR_OBJECT_NAMESPACE", ("sched-" + std::to_string(::getpid())).c_str(), 1);
    ::setenv("QR_HOME", program_.path().c_str(), 1);
    ASSERT_EQ(started_.create("hevQrStarted", sync::reset_mode::manual, false), sync::status::ok);
    ASSERT_EQ(stopped_.create("hevQrStopped", sync::reset_mode::manual, false), sync::status::ok);
    ASSERT_EQ(job_done_.create("Global\\QrJobComplete", sync::reset_mode::automatic, false),
              sync::status::ok);
    ASSERT_EQ(schedule_done_.create("Global\\QrSchJobComplete", sync::reset_mode::automatic, false),
              sync::status::ok);
    catalog::table_definition def = catalog::jobs_table();
    xbase::indexed_table jobs;
    ASSERT_EQ(jobs.create(db_host() / def.file, def.fields, def.tags), xbase::code::success);
    std::filesystem::create_directories(scripts());
    engine_ = std::make_unique<engine_double>(program_.path(), db_host() / def.file);
    calls_ = {[this](const sec::identity& owner, _QR_JOBINFO& order) {
                return engine_->JobStart(owner, order);
              },
              [this](_QR_STATUS& status) { return engine_->GetStatus(status); },
              [this](const std::string& error) { engine_->report(error); }};
    m_pEngine = &calls_;
    scheduler_threads::instance().timing.recheck_ms = 50;
  }
  void TearDown() override {
    EndScheduler();
    m_pEngine = nullptr;
    scheduler_threads::instance().timing = scheduler_timing{};
    PlannerTest::TearDown();
  }

  std::filesystem::path scripts() const { return std::filesystem::path(drive_.path()) / "jobs"; }
  // A job script C:\jobs\<name>.xml whose text is its name.
  std::string script(const std::string& name) {
    std::ofstream(scripts() / (name + ".xml")) << name;
    std::filesystem::permissions(scripts() / (name + ".xml"),
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::owner_write);
    return "C:\\jobs\\" + name + ".xml";
  }
  // The row, registered by `user` with its script as it is now (as the service's request
  // registers it), unless `user` is none.
  void put(const row_values& values, std::optional<uid_t> user = ::geteuid()) {
    testing::put_row(schedule_store::instance().schedule(), values);
    if (!user) return;
    schedule_registration r{*user, {}, ""};
    std::string why;
    const int fd = open_schedule_script(values.at("SCRIPT_PTH"), r.script, why);
    ASSERT_GE(fd, 0) << why;
    ::close(fd);
    const registering as_user(r);
    const store_hold hold;
    ASSERT_TRUE(record_pending_registration(values.at("REC_ID"), values.at("SCRIPT_PTH")));
  }
  // A waiting daily schedule due at `next`.
  row_values daily(const std::string& key, const std::string& script_name,
                   const std::string& next) {
    return {{"SCH_ID", std::to_string(++schedules_)},
            {"REC_ID", key},
            {"REC_TYPE", "1"},
            {"SCH_NAME", script_name},
            {"NUM_DAYS", "1"},
            {"NXT_RUN", next},
            {"STATUS", "9"},
            {"SCRIPT_PTH", script(script_name)}};
  }
  void start_and_settle() {
    ASSERT_EQ(StartScheduler(nullptr), 1);
    ASSERT_TRUE(scheduler_threads::instance().wait_until_runner_idle(patience_ms));
  }
  std::vector<row_values> log_rows() {
    const store_hold hold;
    return testing::all_rows(schedule_store::instance().logs());
  }
  row_values row_named(const std::string& name) {
    const store_hold hold;
    for (const row_values& r : testing::all_rows(schedule_store::instance().schedule()))
      if (r.at("SCH_NAME") == name) return r;
    return {};
  }

  qr::testing::temp_folder program_;
  sync::event started_, stopped_, job_done_, schedule_done_;
  std::unique_ptr<engine_double> engine_;
  engine_control calls_;
  int schedules_ = 0;
};

TEST_F(SchedulerThreads, RunsDueRowsByTheirTimeAfterARunNowRow) {
  testing::set_fixed_clock(testing::instant(testing::at(2004, 2, 10, 7, 0)));
  put(daily("40280001", "nine", "2004021009:00:00"));
  put(daily("40280002", "eight", "2004021008:00:00"));
  row_values now_row = daily("40280003", "asked", "2004021106:00:00");
  now_row["STATUS"] = "6";
  now_row["RUNNOW_IND"] = "1";
  put(now_row);
  start_and_settle();
  // The run-now row ran; the others are not due yet.
  EXPECT_EQ(engine_->scripts_run(), std::vector<std::string>{"asked"});
  testing::set_fixed_clock(testing::instant(testing::at(2004, 2, 10, 10, 0)));
  start_and_settle();
  EXPECT_EQ(engine_->scripts_run(), (std::vector<std::string>{"asked", "eight", "nine"}));
  for (const engine_double::call& c : engine_->calls) {
    SCOPED_TRACE(c.copy_text);
    EXPECT_TRUE(c.copy_present);
    EXPECT_STREQ(c.order.activity, "schedule");
    EXPECT_EQ(std::string(c.order.scriptpath), "C:\\jobs\\" + c.copy_text + ".xml");
    EXPECT_EQ(c.order.showProgress, 1);
    EXPECT_EQ(c.owner.uid, ::geteuid());
  }
  // The scheduled runs run under the rows' keys; the run now under a fresh one.
  EXPECT_STREQ(engine_->calls[1].order.xmlfile, "~x/runs/40280002.xml");
  EXPECT_STREQ(engine_->calls[2].order.xmlfile, "~x/runs/40280001.xml");
  EXPECT_STRNE(engine_->calls[0].order.xmlfile, "~x/runs/40280003.xml");
  // No run copy is left behind.
  EXPECT_TRUE(std::filesystem::is_empty(program_.path() + "/runs"));
  // Each moved on to its next run with its result.
  EXPECT_EQ(row_named("eight").at("NXT_RUN"), "2004021108:00:00");
  EXPECT_EQ(row_named("eight").at("LST_STATUS"), "2");
  // The next run has a key of its own, and the record of who registered the schedule with it.
  EXPECT_NE(row_named("eight").at("REC_ID"), "40280002");
  EXPECT_FALSE(find_registration("40280002"));
  EXPECT_TRUE(find_registration(row_named("eight").at("REC_ID")));
  EXPECT_EQ(row_named("nine").at("NXT_RUN"), "2004021109:00:00");
  EXPECT_EQ(row_named("asked").at("NXT_RUN"), "2004021106:00:00");
  EXPECT_EQ(row_named("asked").at("RUNNOW_IND"), "0");
  // Each run is logged at the time it started: the run now at the clock's 07:00.
  std::map<std::string, std::string> logged;
  for (const row_values& r : log_rows()) logged[r.at("SCH_NAME")] = r.at("LST_RUN");
  EXPECT_EQ(logged, (std::map<std::string, std::string>{{"asked", "2004021007:00:00"},
                                                        {"eight", "2004021008:00:00"},
                                                        {"nine", "2004021009:00:00"}}));
  EXPECT_EQ(row_named("asked").at("LST_RUN"), "2004021007:00:00");
}

TEST_F(SchedulerThreads, AMissingScriptIsRecordedAbortedAndTheQueueGoesOn) {
  testing::set_fixed_clock(testing::instant(testing::at(2004, 2, 10, 7, 0)));
  put(daily("40280001", "first", "2004021008:00:00"));
  put(daily("40280002", "second", "2004021009:00:00"));
  std::filesystem::remove(scripts() / "first.xml");
  start_and_settle();
  testing::set_fixed_clock(testing::instant(testing::at(2004, 2, 10, 10, 0)));
  start_and_settle();
  EXPECT_EQ(engine_->scripts_run(), std::vector<std::string>{"second"});
  const row_values first = row_named("first");
  EXPECT_EQ(first.at("LST_STATUS"), "1");
  EXPECT_EQ(first.at("STATUS"), "9");
  EXPECT_EQ(first.at("NXT_RUN"), "2004021108:00:00");
  const auto logs = log_rows();
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].at("SCH_NAME"), "first");
  EXPECT_EQ(logs[0].at("LST_STATUS"), "1");
  EXPECT_EQ(logs[0].at("REC_ID"), "zzzzzzzz");
}

TEST_F(SchedulerThreads, AJobThatLeftNoRowIsAbortedAndItsScheduleMovesOn) {
  testing::set_fixed_clock(testing::instant(testing::at(2004, 2, 10, 10, 0)));
  row_values row = daily("40280001", "stopped", "2004021010:00:00");
  row["STATUS"] = "6";
  row["RUNNOW_IND"] = "0";
  put(row);
  put(daily("40280002", "errors", "2004021010:00:00"));
  engine_->outcomes = {{"stopped", ""}, {"errors", "2"}};
  start_and_settle();
  ASSERT_EQ(engine_->calls.size(), 2u);
  EXPECT_EQ(row_named("stopped").at("LST_STATUS"), "1");
  EXPECT_EQ(row_named("stopped").at("STATUS"), "9");
  EXPECT_EQ(row_named("stopped").at("NXT_RUN"), "2004021110:00:00");
  EXPECT_EQ(row_named("errors").at("LST_STATUS"), "3");
}

TEST_F(SchedulerThreads, ARefusedStartGoesBackToTheQueueAndRunsLater) {
  testing::set_fixed_clock(testing::instant(testing::at(2004, 2, 10, 10, 0)));
  put(daily("40280001", "later", "2004021010:00:00"));
  engine_->refusals = 1;
  start_and_settle();
  ASSERT_EQ(engine_->calls.size(), 1u);
  EXPECT_EQ(row_named("later").at("STATUS"), "6");
  EXPECT_TRUE(std::filesystem::is_empty(program_.path() + "/runs"));
  scheduler_threads::instance().wake_runner();
  ASSERT_TRUE(scheduler_threads::instance().wait_until_runner_idle(patience_ms));
  ASSERT_EQ(engine_->calls.size(), 2u);
  EXPECT_EQ(row_named("later").at("LST_STATUS"), "2");
  EXPECT_EQ(row_named("later").at("STATUS"), "9");
}

TEST_F(SchedulerThreads, WaitsForAnInteractiveJobByAskingTheEngineAgain) {
  testing::set_fixed_clock(testing::instant(testing::at(2004, 2, 10, 10, 0)));
  put(daily("40280001", "patient", "2004021010:00:00"));
  engine_->busy = true;
  ASSERT_EQ(StartScheduler(nullptr), 1);
  // The interactive job ends without its completion event ever reaching the runner (another
  // waiter took it): the runner finds out by asking.
  engine_->busy = false;
  ASSERT_TRUE(scheduler_threads::instance().wait_until_runner_idle(patience_ms));
  EXPECT_EQ(engine_->scripts_run(), std::vector<std::string>{"patient"});
}

TEST_F(SchedulerThreads, AJobRunsAsTheUserWhoRegisteredItsSchedule) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the script to another user";
  testing::set_fixed_clock(testing::instant(testing::at(2004, 2, 10, 10, 0)));
  const row_values row = daily("40280001", "nobodys", "2004021010:00:00");
  ASSERT_EQ(::chown((scripts() / "nobodys.xml").c_str(), 65534, 65534), 0);
  put(row, 65534);
  start_and_settle();
  ASSERT_EQ(engine_->calls.size(), 1u);
  EXPECT_EQ(engine_->calls[0].owner.uid, 65534u);
  // The run copy is the service's (where only root makes names): the job reads it as such.
  EXPECT_EQ(engine_->calls[0].copy_owner, 0u);
  EXPECT_EQ(engine_->calls[0].copy_text, "nobodys");
}

TEST_F(SchedulerThreads, AScheduleNoOneRegisteredIsNotRun) {
  testing::set_fixed_clock(testing::instant(testing::at(2004, 2, 10, 10, 0)));
  put(daily("40280001", "unregistered", "2004021010:00:00"), std::nullopt);
  start_and_settle();
  EXPECT_TRUE(engine_->calls.empty());
  EXPECT_EQ(row_named("unregistered").at("LST_STATUS"), "1");
  ASSERT_EQ(engine_->errors.size(), 1u);
  EXPECT_NE(engine_->errors[0].find("no record says who registered"), std::string::npos)
      << engine_->errors[0];
}

// What became of a registered script before its run; the run is refused and says why.
struct changed_script {
  const char* name;
  bool needs_root;
  void (*change)(const std::filesystem::path& script, const std::filesystem::path& elsewhere);
  const char* said;
};

const changed_script changed_scripts[] = {
    // A hard link to another user's file the user may write, in place of the script.
    {"hard link to another's file", true,
     [](const std::filesystem::path& script, const std::filesystem::path& elsewhere) {
       std::ofstream(elsewhere) << "theirs";
       ASSERT_EQ(::chown(elsewhere.c_str(), 65534, 65534), 0);
       std::filesystem::remove(script);
       std::filesystem::create_hard_link(elsewhere, script);
     },
     "owner uid 65534, 2 name(s); registered: owner uid 0, 1 name(s)"},
    {"given to another user", true,
     [](const std::filesystem::path& script, const std::filesystem::path&) {
       ASSERT_EQ(::chown(script.c_str(), 65534, 65534), 0);
     },
     "owner uid 65534"},
    {"a second name", false,
     [](const std::filesystem::path& script, const std::filesystem::path& elsewhere) {
       std::filesystem::create_hard_link(script, elsewhere);
     },
     "2 name(s)"},
    // Its content is no longer its owner's alone to decide.
    {"writable by the group", false,
     [](const std::filesystem::path& script, const std::filesystem::path&) {
       ASSERT_EQ(::chmod(script.c_str(), 0660), 0);
     },
     "others than its owner may write it"},
    // Nobody ever writes to it: the run must not wait for a writer.
    {"a named pipe", false,
     [](const std::filesystem::path& script, const std::filesystem::path&) {
       std::filesystem::remove(script);
       ASSERT_EQ(::mkfifo(script.c_str(), 0600), 0);
     },
     "a named pipe"},
};

TEST_F(SchedulerThreads, AScriptThatChangedSinceItsRegistrationIsNotRun) {
  testing::set_fixed_clock(testing::instant(testing::at(2004, 2, 10, 10, 0)));
  for (const changed_script& c : changed_scripts) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && ::geteuid() != 0) continue;
    const std::string key = "4028010" + std::to_string(&c - changed_scripts);
    const std::filesystem::path elsewhere = scripts() / (key + ".elsewhere");
    put(daily(key, key, "2004021010:00:00"));
    c.change(scripts() / (key + ".xml"), elsewhere);
  }
  start_and_settle();
  EXPECT_TRUE(engine_->calls.empty());
  std::vector<std::string> said;
  for (const changed_script& c : changed_scripts) {
    if (c.needs_root && ::geteuid() != 0) continue;
    const std::string key = "4028010" + std::to_string(&c - changed_scripts);
    EXPECT_EQ(row_named(key).at("LST_STATUS"), "1") << c.name;
    said.push_back(c.said);
  }
  ASSERT_EQ(engine_->errors.size(), said.size());
  for (const std::string& text : said) {
    bool found = false;
    for (const std::string& e : engine_->errors) found = found || e.find(text) != std::string::npos;
    EXPECT_TRUE(found) << text;
  }
}

// SCHEDULE.DBF is the group's to write: a row pointed at another file of the same owner
// (root's file that the group may write, say) does not run it.
TEST_F(SchedulerThreads, ARowThatNamesAnotherScriptThanWasRegisteredIsNotRun) {
  testing::set_fixed_clock(testing::instant(testing::at(2004, 2, 10, 10, 0)));
  row_values row = daily("40280001", "rewritten", "2004021010:00:00");
  const std::string registered = row.at("SCRIPT_PTH");
  row["SCRIPT_PTH"] = script("other");
  put(row, std::nullopt);
  {
    schedule_registration r{::geteuid(), {}, ""};
    std::string why;
    const int fd = open_schedule_script(registered, r.script, why);
    ASSERT_GE(fd, 0) << why;
    ::close(fd);
    const registering as_user(r);
    const store_hold hold;
    ASSERT_TRUE(record_pending_registration("40280001", registered));
  }
  start_and_settle();
  EXPECT_TRUE(engine_->calls.empty());
  EXPECT_EQ(row_named("rewritten").at("LST_STATUS"), "1");
  ASSERT_EQ(engine_->errors.size(), 1u);
  EXPECT_NE(engine_->errors[0].find("names another script than " + registered), std::string::npos)
      << engine_->errors[0];
}

TEST_F(SchedulerThreads, AScriptThatIsALinkIsNotRun) {
  testing::set_fixed_clock(testing::instant(testing::at(2004, 2, 10, 10, 0)));
  put(daily("40280001", "linked", "2004021010:00:00"));
  std::filesystem::remove(scripts() / "linked.xml");
  std::filesystem::create_symlink("/etc/hostname", scripts() / "linked.xml");
  start_and_settle();
  EXPECT_TRUE(engine_->calls.empty());
  EXPECT_EQ(row_named("linked").at("LST_STATUS"), "1");
}

TEST_F(SchedulerThreads, AScriptReachedThroughALinkedFolderIsNotRun) {
  // The user owns the folder "mine" and its script, then swaps the folder for a link to a
  // folder that holds another user's private script of the same name.
  testing::set_fixed_clock(testing::instant(testing::at(2004, 2, 10, 10, 0)));
  const std::filesystem::path theirs = scripts() / "theirs", mine = scripts() / "mine";
  std::filesystem::create_directories(theirs);
  std::ofstream(theirs / "job.xml") << "theirs";
  ::chmod((theirs / "job.xml").c_str(), 0600);
  std::filesystem::create_directories(mine);
  std::ofstream(mine / "job.xml") << "mine";
  ::chmod((mine / "job.xml").c_str(), 0600);
  row_values row = daily("40280001", "swapped", "2004021010:00:00");
  row["SCRIPT_PTH"] = "C:\\jobs\\mine\\job.xml";
  put(row);
  std::filesystem::remove_all(mine);
  std::filesystem::create_directory_symlink(theirs, mine);
  start_and_settle();
  EXPECT_TRUE(engine_->calls.empty());
  EXPECT_EQ(row_named("swapped").at("LST_STATUS"), "1");
  const auto logs = log_rows();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].at("SCH_NAME"), "swapped");
  EXPECT_EQ(logs[0].at("LST_STATUS"), "1");
  ASSERT_EQ(engine_->errors.size(), 1u);
  EXPECT_NE(engine_->errors[0].find("C:\\jobs\\mine\\job.xml"), std::string::npos)
      << engine_->errors[0];
  EXPECT_NE(engine_->errors[0].find("symbolic link"), std::string::npos) << engine_->errors[0];
}

// The first pass: 10:00:30, one minute of grace.
TEST_F(SchedulerThreads, FirstPassRecordsMissedRunsAndMovesInterruptedOnes) {
  testing::set_fixed_clock(testing::instant(testing::at(2004, 2, 10, 10, 0)) + 30);
  put(daily("40280001", "just due", "2004021010:00:00"));
  put(daily("40280002", "just missed", "2004021009:59:00"));
  row_values once = daily("40280003", "once", "2004021009:00:00");
  once["REC_TYPE"] = "4";
  put(once);
  row_values interrupted = daily("40280004", "interrupted", "2004021006:00:00");
  interrupted["STATUS"] = "8";
  put(interrupted);
  start_and_settle();
  EXPECT_EQ(engine_->scripts_run(), std::vector<std::string>{"just due"});
  const row_values missed = row_named("just missed");
  EXPECT_EQ(missed.at("LST_STATUS"), "5");
  EXPECT_EQ(missed.at("LST_RUN"), "2004021009:59:00");
  EXPECT_EQ(missed.at("NXT_RUN"), "2004021109:59:00");
  EXPECT_EQ(missed.at("STATUS"), "9");
  const row_values one_time = row_named("once");
  EXPECT_EQ(one_time.at("LST_STATUS"), "5");
  EXPECT_EQ(one_time.at("STATUS"), "0");
  EXPECT_EQ(one_time.at("NXT_RUN"), "");
  const row_values moved = row_named("interrupted");
  EXPECT_EQ(moved.at("STATUS"), "9");
  EXPECT_EQ(moved.at("LST_STATUS"), "8");
  EXPECT_EQ(moved.at("NXT_RUN"), "2004021106:00:00");
}

// The timer with the real clock: runs ahead by a day.
class SchedulerTimer : public SchedulerThreads {
 protected:
  void SetUp() override {
    SchedulerThreads::SetUp();
    testing::restore_clock();
  }
  std::string tomorrow_text() const { return FormatScheduleTime(now() + 86400); }
};

TEST_F(SchedulerTimer, IsArmedForTheEarliestWaitingRunAndTwoRapidChangesLeaveOneThread) {
  const std::string first = tomorrow_text();
  put(daily("40280001", "later", FormatScheduleTime(now() + 2 * 86400)));
  put(daily("40280002", "sooner", first));
  ASSERT_EQ(StartScheduler(nullptr), 1);
  scheduler_threads& threads = scheduler_threads::instance();
  EXPECT_EQ(threads.armed_at(), ParseScheduleTime(first));
  const uint64_t before = threads.timer_threads_started();
  std::thread a([] { request_restart(); });
  std::thread b([] { request_restart(); });
  a.join();
  b.join();
  // Each request went through, at once or as another round of the start under way.
  EXPECT_GT(threads.timer_threads_started(), before);
  EXPECT_EQ(threads.timer_threads_alive(), 1);
  EXPECT_EQ(threads.armed_at(), ParseScheduleTime(first));
  EXPECT_TRUE(engine_->calls.empty());
}

TEST_F(SchedulerTimer, ARunComesAtItsTimeOnTheRealClock) {
  ASSERT_EQ(StartScheduler(nullptr), 1);
  // Added while the scheduler runs with no other row (its timer has ended), as the desktop
  // adds one: due at the next whole minute, the finest a schedule's time is kept to.
  put(daily("40280001", "soon", FormatScheduleTime(now() + 60)));
  request_restart();
  std::vector<std::string> run;
  for (int i = 0; i < 900 && run.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run = engine_->scripts_run();
  }
  EXPECT_EQ(run, std::vector<std::string>{"soon"});
}

TEST_F(SchedulerTimer, AnUnreadableNextRunIsSkippedWithoutSpinning) {
  row_values broken = daily("40280001", "broken", "garbage");
  put(broken);
  ASSERT_EQ(StartScheduler(nullptr), 1);
  scheduler_threads& threads = scheduler_threads::instance();
  // Nothing else waits: the timer thread has nothing to sleep for and ends.
  EXPECT_FALSE(threads.armed_at().has_value());
  put(daily("40280002", "fine", tomorrow_text()));
  ASSERT_EQ(StartScheduler(nullptr), 1);
  EXPECT_EQ(threads.armed_at(), ParseScheduleTime(tomorrow_text()));
  EXPECT_EQ(threads.timer_threads_alive(), 1);
  EXPECT_EQ(row_named("broken").at("STATUS"), "9");
}

TEST_F(SchedulerTimer, WithoutTheServicesPresenceNothingStarts) {
  started_.close();
  scheduler_threads::instance().timing.presence_attempts = 2;
  scheduler_threads::instance().timing.presence_interval_ms = 10;
  EXPECT_EQ(StartScheduler(nullptr), -1);
  EXPECT_FALSE(scheduler_threads::instance().started());
}

TEST_F(SchedulerTimer, StopRecordsTheStopTimeOnce) {
  ASSERT_EQ(StartScheduler(nullptr), 1);
  ASSERT_EQ(StopScheduler(), 1);
  ASSERT_EQ(StopScheduler(), 1);
  int stop_rows = 0;
  {
    const store_hold hold;
    for (const row_values& r : testing::all_rows(schedule_store::instance().schedule()))
      if (r.at("SCH_ID") == "0" && r.at("REC_ID").empty()) {
        ++stop_rows;
        EXPECT_TRUE(parse_schedule_stamp(r.at("LST_RUN")).valid()) << r.at("LST_RUN");
      }
  }
  EXPECT_EQ(stop_rows, 1);
  EXPECT_EQ(scheduler_threads::instance().timer_threads_alive(), 0);
}

}  // namespace
}  // namespace qr::planner
