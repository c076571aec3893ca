// Finish of the backup wizard's last page without a window: the checks come first and in
// order, the schedule request is filled as the scheduler takes it, and each action happens at
// most once, a refused schedule starting no job.

#include "desktop/wizard/finish/backup_completion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "desktop/schedule/record_text.h"
#include "desktop/schedule/tests/fake_service.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"

namespace qr::desktop {
namespace {

using schedule::schedule_kind;
using schedule::text_of;

// Writes down every call as one "script|destination|verify" string, so that a test compares the
// three arguments at once. The call is recorded before accept is returned, so a refused run counts
// in runs as well.
class recording_runner : public backup_runner {
 public:
  bool run(const std::string& script_path, const std::string& destination, bool verify) override {
    runs.push_back(script_path + "|" + destination + "|" + (verify ? "verify" : "plain"));
    return accept;
  }
  bool accept = true;
  std::vector<std::string> runs;
};

// A fixed minute: 2030-06-12 10:20:30 local time.
std::time_t fixed_now() { return schedule::start_time({2030, 6, 12, 10, 20}) + 30; }

// The progress, the request and both doubles live as long as one test, so calling finish twice in
// a test stands for pressing Finish twice on the same page. GoogleTest builds a new fixture for
// each test, which starts them afresh.
class Completion : public ::testing::Test {
 protected:
  // Choices that pass the start and name checks: the start is 22:05 on the day after fixed_now,
  // and a test then spoils the one field it is about. A weekly entry is still refused until a day
  // is set.
  completion_choices later(schedule_kind kind) {
    completion_choices c;
    c.backup_later = true;
    c.job_name = "Nightly";
    c.start = {2030, 6, 13, 22, 5};
    c.entry.kind = kind;
    return c;
  }
  finish_outcome finish(const completion_choices& c) {
    return finish_completion(c, job_, fixed_now(), progress_, scheduler_, runner_, request_);
  }

  // Finish refuses a job file that does not exist, so a real one is written for each test. The
  // process id in the folder name keeps test programs that run at the same time out of each
  // other's files.
  void SetUp() override {
    const std::string folder = ::testing::TempDir() + "completion-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    job_.script_path = folder + "/Nightly.qkp";
    std::ofstream(job_.script_path) << "<dataset/>";
    // The runner is given the host path but the scheduler the Windows form of it, so the expected
    // Windows path is worked out here for the request test.
    std::u16string windows;
    ASSERT_EQ(fs::to_windows_path(job_.script_path, windows), fs::ok);
    scheduled_path_ = fs::to_utf8(windows);
  }

  completion_job job_{"", "C:\\sets", true};
  std::string scheduled_path_;  // the job file as the scheduler is given it
  completion_progress progress_;
  schedule::testing::fake_service scheduler_;
  recording_runner runner_;
  _QR_SCH_REC request_{};
};

TEST_F(Completion, TheTypeListRunsFromOneTimeToMonthly) {
  EXPECT_EQ(completion_kind(0), schedule_kind::one_time);
  EXPECT_EQ(completion_kind(4), schedule_kind::monthly);
  // The two functions must be inverses over the whole list, because the page stores a list index
  // while the request is made from a kind.
  for (int i = 0; i < completion_type_count; ++i)
    EXPECT_EQ(completion_index(completion_kind(i)), i);
}

TEST_F(Completion, EachRefusalKeepsThePageAndDoesNothing) {
  struct refusal {
    const char* what;
    completion_choices choices;
    std::string message;
  };
  completion_choices weekly_no_day = later(schedule_kind::weekly);
  // Backup Now is ticked too, so the empty runner below shows that a refused schedule also holds
  // back the job.
  weekly_no_day.backup_now = true;
  completion_choices past = later(schedule_kind::daily);
  past.backup_now = true;
  past.start = {2030, 6, 12, 10, 18};  // a minute before the reference
  completion_choices blank = later(schedule_kind::one_time);
  blank.backup_now = true;
  blank.job_name = " ";
  completion_choices hours = later(schedule_kind::hourly);
  // One above the upper limit of 24.
  hours.entry.interval = "25";
  completion_choices long_name = later(schedule_kind::one_time);
  // 100 characters, one more than the 99 a schedule's name may have.
  long_name.job_name = std::string(100, 'n');
  const std::vector<refusal> cases = {
      {"neither box", completion_choices{}, no_backup_time_text},
      {"weekly without a day", weekly_no_day, schedule::no_weekday_text},
      {"a past start", past, schedule::past_start_text},
      {"a blank name", blank, schedule::no_job_text},
      {"hours out of range", hours, "The number of hours must be a number from 1 to 24."},
      {"a name too long", long_name, long_schedule_name_text},
  };
  // The cases share one fixture, so an action that slipped through in one of them would also fail
  // the cases after it.
  for (const refusal& r : cases) {
    SCOPED_TRACE(r.what);
    const finish_outcome outcome = finish(r.choices);
    EXPECT_FALSE(outcome.finished);
    EXPECT_EQ(outcome.message, r.message);
    EXPECT_TRUE(scheduler_.requests.empty());
    EXPECT_TRUE(runner_.runs.empty());
    EXPECT_FALSE(progress_.scheduled || progress_.started);
  }
}

TEST_F(Completion, AJobFileThatIsNotThereIsNeitherRunNorScheduled) {
  // With both boxes ticked, the missing file has to stop both actions. SetUp wrote the file, so it
  // is removed before Finish is pressed.
  completion_choices c = later(schedule_kind::daily);
  c.backup_now = true;
  std::filesystem::remove(job_.script_path);
  const finish_outcome outcome = finish(c);
  EXPECT_FALSE(outcome.finished);
  EXPECT_EQ(outcome.message, missing_script_text + job_.script_path);
  EXPECT_TRUE(scheduler_.requests.empty());
  EXPECT_TRUE(runner_.runs.empty());
}

TEST_F(Completion, AStartWithinTheCurrentMinuteIsAccepted) {
  completion_choices c = later(schedule_kind::one_time);
  // The check compares with the current minute less one: at 10:20:30 a start of 10:19 still
  // passes, while the 10:18 of the refusal test does not.
  c.start = {2030, 6, 12, 10, 19};
  EXPECT_TRUE(finish(c).finished);
}

TEST_F(Completion, TheRequestCarriesWhatTheSchedulerTakes) {
  request_.DayOfMonth = 17;  // a field Backup Later does not write keeps its value
  completion_choices c = later(schedule_kind::weekly);
  c.entry.interval = "2";
  // Days 1 and 5 of the entry must come out at the same indexes of DayofWeek, giving 0 1 0 0 0 1 0
  // below.
  c.entry.days[1] = c.entry.days[5] = true;
  c.overwrite = true;
  ASSERT_TRUE(finish(c).finished);
  ASSERT_EQ(scheduler_.requests.size(), 1u);
  const _QR_SCH_REC& sent = scheduler_.requests[0];
  EXPECT_EQ(sent.action, 0);
  // The request's code for weekly. It is not the code the schedule table stores for the same kind,
  // which is 5 in the page's test.
  EXPECT_EQ(sent.RecType, 3);
  // The Windows path, not the host path that the page's job holds.
  EXPECT_EQ(text_of(sent.scriptpath), scheduled_path_);
  EXPECT_EQ(text_of(sent.SchName), "Nightly");
  EXPECT_EQ(sent.StartDate, int32_t(schedule::start_time({2030, 6, 13, 22, 5})));
  EXPECT_EQ(text_of(sent.RecID), completion_schedule_key(fixed_now()));
  EXPECT_EQ(sent.TimeBetweenBackups, 2);
  // The seven day fields are copied into a vector of int so that they can be compared, and printed
  // on a failure, as a whole.
  EXPECT_EQ(std::vector<int>(sent.DayofWeek, sent.DayofWeek + 7),
            (std::vector<int>{0, 1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(sent.DayOfMonth, 17);
  EXPECT_EQ(sent.bOverwrite, 1);
  EXPECT_TRUE(runner_.runs.empty());
}

TEST_F(Completion, TheKeyIsTheMinuteBeforeAndSharedWithinAMinute) {
  const std::time_t now = fixed_now();
  char expected[16];
  // Taking off 30 seconds gives 10:20:00, and 60 more gives 10:19:00, the minute the key is made
  // of. Adding 29 seconds to now gives 10:20:59, still in the same minute and so with the same
  // key.
  std::snprintf(expected, sizeof expected, "%08x", unsigned(now - 30 - 60));
  EXPECT_EQ(completion_schedule_key(now), expected);
  EXPECT_EQ(completion_schedule_key(now + 29), expected);
}

TEST_F(Completion, BothBoxesScheduleOnceAndRunOnce) {
  completion_choices c = later(schedule_kind::daily);
  c.backup_now = true;
  ASSERT_TRUE(finish(c).finished);
  EXPECT_EQ(scheduler_.requests.size(), 1u);
  // The script is expected by its host path and the flag as "verify", since job_ is set up with
  // verify true.
  EXPECT_EQ(runner_.runs, (std::vector<std::string>{job_.script_path + "|C:\\sets|verify"}));
}

TEST_F(Completion, ARefusedScheduleStartsNoJob) {
  completion_choices c = later(schedule_kind::daily);
  c.backup_now = true;
  // Two ways to fail are tried in turn: here the call goes through but its return code is a
  // refusal, and below the call itself fails. The first refusal leaves scheduled false, so the
  // second Finish sends the schedule again instead of skipping it.
  scheduler_.ret_code = 0;  // the scheduler refuses it
  finish_outcome outcome = finish(c);
  EXPECT_FALSE(outcome.finished);
  EXPECT_FALSE(outcome.message.empty());
  scheduler_.refuse_with = control::e_fail;  // the bus refuses it
  outcome = finish(c);
  EXPECT_FALSE(outcome.finished);
  EXPECT_NE(outcome.message.find("did not take"), std::string::npos);
  EXPECT_TRUE(runner_.runs.empty());
  EXPECT_FALSE(progress_.scheduled);
}

TEST_F(Completion, AFailedRunKeepsThePageAndFinishAgainDoesNotScheduleTwice) {
  completion_choices c = later(schedule_kind::hourly);
  c.backup_now = true;
  runner_.accept = false;
  const finish_outcome failed = finish(c);
  EXPECT_FALSE(failed.finished);
  EXPECT_TRUE(failed.message.empty());  // the runner has told the user
  // The schedule went out before the run failed, and this flag is what makes the next Finish skip
  // it and only try the job again.
  EXPECT_TRUE(progress_.scheduled);
  runner_.accept = true;
  EXPECT_TRUE(finish(c).finished);
  EXPECT_EQ(scheduler_.requests.size(), 1u);
  // Two runs, because the refused attempt was recorded too, against a single schedule request.
  EXPECT_EQ(runner_.runs.size(), 2u);
  // Finish pressed once more after both were done starts nothing again.
  EXPECT_TRUE(finish(c).finished);
  EXPECT_EQ(runner_.runs.size(), 2u);
  EXPECT_EQ(scheduler_.requests.size(), 1u);
}

TEST_F(Completion, BackupNowAloneRunsThePlainJob) {
  // The name stays empty: the checks on a schedule's fields do not apply when only Backup Now is
  // ticked.
  completion_choices c;
  c.backup_now = true;
  job_.verify = false;
  EXPECT_TRUE(finish(c).finished);
  EXPECT_EQ(runner_.runs, (std::vector<std::string>{job_.script_path + "|C:\\sets|plain"}));
  EXPECT_TRUE(scheduler_.requests.empty());
}

}  // namespace
}  // namespace qr::desktop
