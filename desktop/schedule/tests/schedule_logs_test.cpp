/*
 * Checks the reading of logged runs and the deletion of their log rows against the fake service
 * and the fake job table. The tests compare two records: the requests the service received and the
 * job keys whose log paths were blanked afterwards. A job may be blanked only when the service has
 * accepted the deletion.
 */
#include "desktop/schedule/schedule_logs.h"

#include <gtest/gtest.h>

#include <cstring>

#include "desktop/schedule/tests/fake_service.h"
#include "foundation/job_key.h"

namespace qr::desktop::schedule {
namespace {

_QR_SCH_QUEUE run_row(const char* stamp, int status, const char* key) {
  _QR_SCH_QUEUE q{};
  std::strcpy(q.strLastRun, stamp);
  q.iLastStatus = status;
  std::strcpy(q.strRecID, key);
  return q;
}

// Type 1 is daily in the job table's numbering.
const logged_schedule nightly{"Nightly", 1};

TEST(ScheduleLogs, ARunIsDeletedByItsJobKeyThenItsLogPathBlanked) {
  testing::fake_service service;
  testing::fake_jobs jobs;
  service.listing[list_runs] = {run_row("2026121502:00:00", 3, "00c0ffee")};
  std::vector<logged_run> runs;
  ASSERT_TRUE(read_runs(service, nightly, runs));
  ASSERT_EQ(runs.size(), 1u);
  // The runs are asked for by name and type together, so both must reach the query.
  EXPECT_STREQ(service.queries[0].strScheduleName, "Nightly");
  EXPECT_EQ(service.queries[0].iRecType, 1);

  EXPECT_EQ(delete_run(service, jobs, nightly, runs[0]), "");
  ASSERT_EQ(service.requests.size(), 1u);
  EXPECT_EQ(service.requests[0].action, action_delete_job_run);
  EXPECT_STREQ(service.requests[0].RecID, "00c0ffee");
  EXPECT_EQ(jobs.blanked, std::vector<std::string>{"00c0ffee"});
}

TEST(ScheduleLogs, ARunWithoutAJobIsDeletedByItsStoredStampAndResult) {
  testing::fake_service service;
  testing::fake_jobs jobs;
  // The key is not in the form of a job key, so the run is named by schedule, type, stamp and
  // result instead, and no job is blanked.
  EXPECT_EQ(delete_run(service, jobs, nightly, {"2026121502:00:00", 5, "zzzzzzzz"}), "");
  ASSERT_EQ(service.requests.size(), 1u);
  const _QR_SCH_REC& sent = service.requests[0];
  EXPECT_EQ(sent.action, action_delete_run);
  EXPECT_STREQ(sent.SchName, "Nightly");
  EXPECT_EQ(sent.RecType, 1);
  EXPECT_STREQ(sent.strDate, "2026121502:00:00");
  EXPECT_EQ(sent.status, 5);
  EXPECT_TRUE(jobs.blanked.empty());
  // A made key is exactly eight lower-case hexadecimal digits: these fail by an upper-case letter,
  // by length, by letters beyond f, and by being empty.
  for (const char* key : {"0000000A", "1234567", "123456789", "zzzzzzzz", ""})
    EXPECT_FALSE(is_job_key(key, job_key_form::made)) << key;
}

TEST(ScheduleLogs, ARefusedDeletionChangesNoJob) {
  testing::fake_service service;
  testing::fake_jobs jobs;
  // A deletion can fail in two ways, and both are tried: the call itself is refused, or it arrives
  // and RetCode reports the failure.
  service.refuse_with = control::e_accessdenied;
  const std::string told = delete_run(service, jobs, nightly, {"2026121502:00:00", 2, "00c0ffee"});
  EXPECT_NE(told.find("refused by the service"), std::string::npos);
  EXPECT_TRUE(jobs.blanked.empty());
  service.refuse_with = control::s_ok;
  service.ret_code = -1;
  EXPECT_NE(delete_run(service, jobs, nightly, {"2026121502:00:00", 2, "00c0ffee"}), "");
  EXPECT_TRUE(jobs.blanked.empty());
  service.ret_code = -1;
  // A key is on offer here, so an empty blanked list proves that the refusal stopped the blanking
  // and not a lack of keys.
  service.listing[list_run_keys] = {run_row("", 0, "00000001")};
  EXPECT_NE(delete_schedule_logs(service, jobs, nightly), "");
  EXPECT_TRUE(jobs.blanked.empty());
}

TEST(ScheduleLogs, AllLogsOfAScheduleGoAtOnceAndEveryRunsJobIsBlanked) {
  testing::fake_service service;
  testing::fake_jobs jobs;
  // One request removes all the rows, but the jobs are blanked one by one from this listing of
  // keys.
  service.listing[list_run_keys] = {run_row("", 0, "00000001"), run_row("", 0, "00000002")};
  EXPECT_EQ(delete_schedule_logs(service, jobs, {"Weekly job", 5}), "");
  ASSERT_EQ(service.requests.size(), 1u);
  EXPECT_EQ(service.requests[0].action, action_delete_logs);
  EXPECT_STREQ(service.requests[0].SchName, "Weekly job");
  EXPECT_EQ(service.requests[0].RecType, 5);
  EXPECT_EQ(jobs.blanked, (std::vector<std::string>{"00000001", "00000002"}));
}

TEST(ScheduleLogs, LoggedSchedulesAndTheLabel) {
  testing::fake_service service;
  _QR_SCH_QUEUE q{};
  std::strcpy(q.strScheduleName, "Nightly");
  q.iRecType = 4;
  service.listing[list_logged] = {q};
  std::vector<logged_schedule> rows;
  ASSERT_TRUE(read_logged_schedules(service, rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].table_type, 4);
  // Type 4 is shown as One Time, and the label has a space only after the slash.
  EXPECT_EQ(logs_label(rows[0]), "Nightly/ One Time");
}

}  // namespace
}  // namespace qr::desktop::schedule
