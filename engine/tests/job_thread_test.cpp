// The job thread: the job log's name, header and end, and the requesting user's identity.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/current_job.h"
#include "engine/engine_codes.h"
#include "engine/engine_settings.h"
#include "engine/job_fault.h"
#include "engine/job_state.h"
#include "foundation/job_log.h"
#include "engine/tests/engine_fixture.h"
#include "foundation/registry_values.h"
#include "foundation/results.h"
#include "platform/registry/tests/temp_folder.h"
#include "platform/security/identity_table.h"

namespace qr::engine::testing {
namespace {

constexpr const char* backup_script =
    R"(<bkpscript operation="backup" name="set"/><writedevice>disk://C:\dev\null\set.qk7</writedevice>)";

class JobThread : public engine_test {};

TEST_F(JobThread, TheLogIsNamedByTheStartTimeAndCarriesTheHeader) {
  ASSERT_EQ(registry_write_value(unistr(product_key_path), version_value, unistr("7.1.0042")), result_done);
  ASSERT_EQ(run_job("5f3a2200", backup_script), engine_ok);

  char name[32];
  std::snprintf(name, sizeof name, "%lx.txt", static_cast<unsigned long>(the_job().start_time));
  const std::string log = file_text(program_folder() + "/logs/" + name);
  ASSERT_FALSE(log.empty()) << name;
  EXPECT_EQ(log.rfind("Quorkeeper Log - Version 7.1.0042 - ", 0), 0u) << log;
  _QR_EMAIL_INFO mail{};
  QrGetEmailInfo(&mail);
  EXPECT_NE(log.find(std::string("(") + mail.strAttachment + ")"), std::string::npos) << log;
  // The log was ended: the writer's closing counts follow the job's lines.
  const size_t error = log.find("ERROR: Backup: not opened: ");
  ASSERT_NE(error, std::string::npos);
  EXPECT_NE(log.find("1 error(s)", error), std::string::npos) << log;
  EXPECT_NE(log.find("End time: ", error), std::string::npos) << log;
}

TEST_F(JobThread, AMissingVersionLeavesItEmpty) {
  ASSERT_EQ(run_job("5f3a2201", backup_script), engine_ok);
  EXPECT_EQ(file_text(last_log_path()).rfind("Quorkeeper Log - Version  - ", 0), 0u);
}

TEST_F(JobThread, AJobStartedAsItsPredecessorEndsIsAdmittedWithALogOfItsOwn) {
  write_script("5f3a2202", backup_script);
  write_script("5f3a2203", backup_script);
  _QR_JOBINFO first = request("backup", "~x/5f3a2202.xml");
  ASSERT_EQ(QrJobStart(&first), engine_ok);
  const int64_t first_start = the_job().start_time;
  // What a client sees: the job no longer in progress, its thread perhaps still ending. Its
  // log is already whole: its errors merged in and its end written.
  while (QrJobState()->JobInProgress != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  char first_name[32];
  std::snprintf(first_name, sizeof first_name, "%lx.txt", static_cast<unsigned long>(first_start));
  const std::string first_log = file_text(program_folder() + "/logs/" + first_name);
  EXPECT_NE(first_log.find("ERROR: Backup: not opened: "), std::string::npos) << first_log;
  EXPECT_NE(first_log.find("End time: "), std::string::npos) << first_log;
  _QR_JOBINFO second = request("backup", "~x/5f3a2203.xml");
  ASSERT_EQ(QrJobStart(&second), engine_ok);
  wait_for_jobs();
  ASSERT_NE(the_job().start_time, first_start);
  for (const int64_t start : {first_start, the_job().start_time}) {
    char name[32];
    std::snprintf(name, sizeof name, "%lx.txt", static_cast<unsigned long>(start));
    const std::string log = file_text(program_folder() + "/logs/" + name);
    // Each log was written whole by its own job: one header, one end.
    EXPECT_EQ(log.rfind("Quorkeeper Log - ", 0), 0u) << name;
    EXPECT_EQ(log.find("Quorkeeper Log - ", 1), std::string::npos) << name;
    EXPECT_NE(log.find("End time: "), std::string::npos) << name;
  }
}

// A fault that leaves the job's steps ends the job, as the dispatcher's end does, and the
// process goes on: the error is counted in the job's log and the job's end is signalled.
TEST_F(JobThread, AJobBodyThatThrowsEndsItsJobWithAnErrorAndNotTheProcess) {
  const int errors = log_error_count();
  int ended = 0;
  EXPECT_FALSE(run_job_body([] { throw std::runtime_error("the tables went away"); },
                            [&] { ++ended; }));
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(log_error_count(), errors + 1);
  EXPECT_TRUE(run_job_body([] {}, [&] { ++ended; }));
  EXPECT_EQ(ended, 1);
}

class JobIdentity : public engine_test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "running a job as another user needs root";
    engine_test::SetUp();
  }
  // The job log is the service's, root's, and its user reads it (an ACL, as getfacl shows it).
  static void expect_log_read_by(const std::string& log, uint32_t user) {
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0) << log;
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07, 0u) << std::oct << st.st_mode;
    std::string acl;
    if (FILE* p = ::popen(("getfacl -pn --omit-header " + log + " 2>&1").c_str(), "r")) {
      char buffer[512];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) acl.append(buffer, n);
      ::pclose(p);
    }
    EXPECT_NE(acl.find("user:" + std::to_string(user) + ":r--"), std::string::npos) << acl;
    EXPECT_NE(acl.find("group::---"), std::string::npos) << acl;
  }
  // Waits until the job's thread acts as `user` (a hang guard of 30 s).
  static bool job_thread_acts_as(uint32_t user) {
    for (int i = 0; i < 3000; ++i) {
      const uint32_t thread = uint32_t(atomic_flag_of(QrJobState()->jobThreadID).load());
      std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
      for (std::string line; thread != 0 && std::getline(status, line);) {
        std::string real, effective;
        if (line.rfind("Uid:", 0) == 0 && (std::istringstream(line.substr(4)) >> real >> effective) &&
            effective == std::to_string(user))
          return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(JobIdentity, AJobRunsAsItsUser) {
  // A script only root may read: the job, running as 65534, cannot read it, while the
  // service's own threads can.
  const std::string script = write_script("5f3a2210", backup_script);
  ASSERT_EQ(::chmod(script.c_str(), 0600), 0);
  ASSERT_NE(file_text(script).find("<bkpscript"), std::string::npos);
  const uint32_t handle = sec::add_identity(sec::identity{65534, 65534, {}});
  _QR_JOBINFO r = request("backup", "~x/5f3a2210.xml", static_cast<int32_t>(handle));
  ASSERT_EQ(QrJobStart(&r), engine_ok);
  wait_for_jobs();

  expect_log_read_by(last_log_path(), 65534);
  const std::string text = file_text(last_log_path());
  EXPECT_NE(text.find("ERROR: Input file could not be opened"), std::string::npos) << text;
  EXPECT_EQ(text.find("Output Device: "), std::string::npos);
  // The handle is freed when the job ends.
  sec::identity who;
  EXPECT_EQ(sec::find_identity(handle, who), sec::result::not_found);
}

// On a new program folder the logs folder is not there yet. The job's start makes it and the
// job's log in it, as the service, for the job's user to read (who could make neither in the
// service's own program folder): the log's name is taken before the job runs.
TEST_F(JobIdentity, TheFirstJobOfANewProgramFolderMakesTheLogsFolderAndTakesItsLogsName) {
  std::filesystem::remove_all(program_folder() + "/logs");
  struct stat folder {};
  ASSERT_EQ(::stat(program_folder().c_str(), &folder), 0);
  ASSERT_EQ(::chmod(program_folder().c_str(), 0755), 0);
  const uint32_t handle = sec::add_identity(sec::identity{65534, 65534, {}});
  const int started = run_job("5f3a2214", backup_script, static_cast<int32_t>(handle));
  ::chmod(program_folder().c_str(), folder.st_mode & 07777);
  ASSERT_EQ(started, engine_ok);
  expect_log_read_by(last_log_path(), 65534);
  const std::string text = file_text(last_log_path());
  EXPECT_EQ(text.rfind("Quorkeeper Log - ", 0), 0u) << text;
  EXPECT_NE(text.find("End time: "), std::string::npos) << text;
}

// The service runs one job after another, of different users, in one process: a user's job
// that follows root's writes its own messages into its log, and nothing of root's job.
// The run copy of a job's script is the service's (root's alone, in a folder only root
// reaches): the job reads it as the service, whoever's job it is, and nothing else so.
TEST_F(JobIdentity, AUsersJobReadsItsRunCopyAsTheServiceAndRemovesIt) {
  _QR_JOBINFO r = request("backup", hand_over_script("5f3a2216", backup_script),
                          static_cast<int32_t>(sec::add_identity(sec::identity{65534, 65534, {}})));
  const std::string copy = program_folder() + "/runs/5f3a2216.xml";
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(QrJobStart(&r), engine_ok);
  wait_for_jobs();
  const std::string text = file_text(last_log_path());
  EXPECT_EQ(text.find("Input file could not be opened"), std::string::npos) << text;
  EXPECT_NE(text.find("Output Device: "), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST_F(JobIdentity, AUsersJobAfterRootsJobLogsItsOwnMessagesAndNoneOfRoots) {
  ASSERT_EQ(run_job("5f3a2214", backup_script), engine_ok);
  ASSERT_NE(file_text(last_log_path()).find("ERROR: Backup: not opened: "), std::string::npos);
  const std::string script = write_script("5f3a2215", backup_script);
  ASSERT_EQ(::chmod(script.c_str(), 0600), 0);
  const uint32_t handle = sec::add_identity(sec::identity{65534, 65534, {}});
  _QR_JOBINFO r = request("backup", "~x/5f3a2215.xml", static_cast<int32_t>(handle));
  ASSERT_EQ(QrJobStart(&r), engine_ok);
  wait_for_jobs();

  const std::string text = file_text(last_log_path());
  EXPECT_NE(text.find("ERROR: Input file could not be opened"), std::string::npos) << text;
  EXPECT_EQ(text.find("Backup: not opened"), std::string::npos) << text;
}

TEST_F(JobIdentity, WhileTheJobActsAsItsUserTheServiceKeepsItsRights) {
  qr::testing::temp_folder private_folder;
  const std::string secret = private_folder.path() + "/secret";
  std::ofstream(secret) << "root only";
  ::chmod(secret.c_str(), 0600);
  // The job waits in its before-command until the test lets it go on.
  qr::testing::temp_folder gate_folder;
  ::chmod(gate_folder.path().c_str(), 0755);
  const std::string gate = gate_folder.path() + "/go";
  const uint32_t handle = sec::add_identity(sec::identity{65534, 65534, {}});
  write_script("5f3a2212", std::string(R"(<bkpscript operation="backup" name="set"/>)") +
                               R"(<custom before="while [ ! -e )" + gate +
                               R"( ]; do sleep 0.05; done"/>)" +
                               R"(<writedevice>disk://C:\dev\null\set.qk7</writedevice>)");
  _QR_JOBINFO r = request("backup", "~x/5f3a2212.xml", static_cast<int32_t>(handle));
  ASSERT_EQ(QrJobStart(&r), engine_ok);
  // The job now waits in its command, as 65534.
  EXPECT_TRUE(job_thread_acts_as(65534));
  EXPECT_EQ(::geteuid(), 0u);
  EXPECT_EQ(file_text(secret), "root only");
  std::ofstream(gate).flush();
  wait_for_jobs();
  expect_log_read_by(last_log_path(), 65534);
  EXPECT_NE(file_text(last_log_path()).find("Output Device: "), std::string::npos);
}

TEST_F(JobIdentity, CustomCommandsRunAsTheJobsUser) {
  qr::testing::temp_folder folder;
  ::chmod(folder.path().c_str(), 0777);
  const std::string marker = folder.path() + "/uid-";
  const uint32_t handle = sec::add_identity(sec::identity{65534, 65534, {}});
  ASSERT_EQ(run_job("5f3a2213",
                    R"(<bkpscript operation="backup" name="set"/><custom before="touch )" + marker +
                        R"x($(id -u); id; echo said on error &gt;&amp;2; )x"
                        R"x(printf 'ERROR: forged\033[1A\n'"/>)x"
                        R"(<writedevice>disk://C:\dev\null\set.qk7</writedevice>)",
                    static_cast<int32_t>(handle)),
            engine_ok);
  sec::release_identity(handle);
  struct stat made {};
  const std::string log = file_text(last_log_path());
  ASSERT_EQ(::stat((marker + "65534").c_str(), &made), 0) << log;
  EXPECT_EQ(made.st_uid, 65534u);
  EXPECT_NE(log.find("Custom command ended with exit status 0"), std::string::npos) << log;
  // Its output is the job's: in the job's log, with the user's real and effective ids.
  EXPECT_NE(log.find("uid=65534"), std::string::npos) << log;
  EXPECT_EQ(log.find("euid="), std::string::npos) << log;
  EXPECT_NE(log.find("said on error"), std::string::npos) << log;
  // Marked as the command's, never passing for the job's own lines.
  EXPECT_NE(log.find("\n> ERROR: forged?[1A"), std::string::npos) << log;
  EXPECT_EQ(log.find("\nERROR: forged"), std::string::npos) << log;
}

TEST_F(JobIdentity, AStopEndsACustomCommandThatNeverEndsAndTheJobWithIt) {
  qr::testing::temp_folder folder;
  ::chmod(folder.path().c_str(), 0777);
  const std::string marker = folder.path() + "/waiting";
  const std::string body = R"(<bkpscript operation="backup" name="set"/><custom before="touch )" +
                           marker + R"(; sleep 100000"/>)"
                                    R"(<writedevice>disk://C:\dev\null\set.qk7</writedevice>)";
  write_script("5f3a2214", body);
  const uint32_t handle = sec::add_identity(sec::identity{65534, 65534, {}});
  _QR_JOBINFO r = request("backup", "~x/5f3a2214.xml", static_cast<int32_t>(handle));
  ASSERT_EQ(QrJobStart(&r), engine_ok);
  struct stat made {};
  while (::stat(marker.c_str(), &made) != 0) std::this_thread::yield();  // the command waits
  EXPECT_EQ(QrJobStop(stop_now), engine_ok);
  wait_for_jobs();
  sec::release_identity(handle);
  EXPECT_EQ(QrJobState()->JobInProgress, 0);
  const std::string log = file_text(last_log_path());
  EXPECT_NE(log.find("Custom command ended with exit status 137"), std::string::npos) << log;
}

TEST_F(JobIdentity, AJobWhoseIdentityCannotBeTakenIsRefused) {
  write_script("5f3a2211", backup_script);
  ASSERT_EQ(run_job("5f3a2211", backup_script, 999999), engine_ok);
  const std::string text = file_text(last_log_path());
  EXPECT_NE(text.find("ERROR: The job's user identity could not be taken on"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("Output Device: "), std::string::npos);
  EXPECT_EQ(QrJobState()->JobInProgress, 0);
  _QR_JOBSTATUS status{};
  QrJobGetStatus(&status);
  EXPECT_EQ(status.jobComplete, outcome_with_errors);
}

}  // namespace
}  // namespace qr::engine::testing
