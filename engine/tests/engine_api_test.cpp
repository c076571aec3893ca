// The exported functions as the service host drives them: initialisation, admission of one
// job at a time, the stop modes, the records read back, the device and plug-in lists.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "disc/zovev.h"
#include "engine/current_job.h"
#include "engine/engine_codes.h"
#include "engine/job_end.h"
#include "engine/mail_password.h"
#include "engine/tests/engine_fixture.h"
#include "foundation/job_key.h"
#include "platform/sync/wait.h"

namespace qr::engine::testing {
namespace {

constexpr uint32_t guard_ms = 30000;  // a hang guard, never expected to pass

class EngineApi : public engine_test {
 protected:
  // Starts a job, pauses it while it waits in its before-command, then lets it go on.
  void start_paused_job(const std::string& key) {
    write_script(key, gate_.before_command() + backup_script);
    _QR_JOBINFO r = request("backup", "~x/" + key + ".xml");
    ASSERT_EQ(QrJobStart(&r), engine_ok);
    EXPECT_EQ(QrJobStop(stop_pause), engine_ok);
    EXPECT_EQ(QrJobState()->PauseRequested, 1);
    gate_.open();
  }

  // Kept until the job has ended: a gate gone with its folder would never open.
  script_gate gate_;

  static constexpr const char* backup_script =
      R"(<bkpscript operation="backup" name="set"/><writedevice>disk://C:\dev\null\set.qk7</writedevice>)";
};

TEST_F(EngineApi, EveryFunctionRefusesUntilTheHostHasInitialised) {
  QrJobState()->gInitialized = 0;
  _QR_JOBINFO r = request("backup", "~x/5f3a21c0.xml");
  _QR_JOBSTATUS status{};
  _QR_STATUS st{};
  _QR_DEVICES devices{};
  _QR_EMAIL_INFO mail{};
  _QR_PLUGINS plugins{};
  EXPECT_EQ(QrJobStart(&r), engine_not_initialised);
  EXPECT_EQ(QrJobState()->JobInProgress, 0);
  EXPECT_EQ(QrJobStop(stop_now), engine_not_initialised);
  EXPECT_EQ(QrJobState()->StopImmed, 0);
  EXPECT_EQ(QrJobGetStatus(&status), engine_not_initialised);
  EXPECT_EQ(QrJobSetStatus(&status), engine_not_initialised);
  EXPECT_EQ(QrJobGetInfo(&r), engine_not_initialised);
  EXPECT_EQ(QrGetStatus(&st), engine_not_initialised);
  EXPECT_EQ(QrGetDevices(&devices), engine_not_initialised);
  EXPECT_EQ(QrGetEmailInfo(&mail), engine_not_initialised);
  EXPECT_EQ(QrPluginQuery(&plugins), engine_not_initialised);
  EXPECT_EQ(EngineExec("backup", "~x/5f3a21c0.xml"), engine_not_initialised);
  EXPECT_EQ(QrClose(QrOpen()), engine_not_initialised);
  // These need no initialisation.
  EXPECT_NE(QrOpen(), nullptr);
  EXPECT_EQ(fnQrkernel(), engine_answer);
}

TEST_F(EngineApi, StartSetsTheKeyAndTheRequestAndStatusReadBack) {
  script_gate gate;
  write_script("5f3a21c0", gate.before_command() + backup_script);
  _QR_JOBINFO r = request("backup", "~x/5f3a21c0.xml");
  std::snprintf(r.scriptpath, sizeof r.scriptpath, "C:\\jobs\\nightly.qkp");
  ASSERT_EQ(QrJobStart(&r), engine_ok);
  EXPECT_STREQ(r.cjobid, "5f3a21c0");
  EXPECT_STREQ(atimekey, "5f3a21c0");

  _QR_JOBINFO info{};
  ASSERT_EQ(QrJobGetInfo(&info), engine_ok);
  EXPECT_STREQ(info.activity, "backup");
  EXPECT_STREQ(info.xmlfile, "~x/5f3a21c0.xml");
  EXPECT_STREQ(info.scriptpath, "C:\\jobs\\nightly.qkp");
  EXPECT_STREQ(info.cjobid, "5f3a21c0");

  _QR_STATUS st{};
  st.ProgressDialogOpen = 7;
  st.QueueCount = 5;
  st.SchedulerEnabled = 5;
  ASSERT_EQ(QrGetStatus(&st), engine_ok);
  EXPECT_EQ(st.JobInProgress, 1);
  EXPECT_EQ(st.QueueCount, 0);
  EXPECT_EQ(st.SchedulerEnabled, 0);
  EXPECT_EQ(st.ProgressDialogOpen, 7);

  _QR_JOBSTATUS status{};
  ASSERT_EQ(QrJobGetStatus(&status), engine_ok);
  EXPECT_EQ(status.starttime, static_cast<int32_t>(the_job().start_time));
  std::snprintf(status.task, sizeof status.task, "Backup");
  status.files_finished = 12;
  ASSERT_EQ(QrJobSetStatus(&status), engine_ok);
  _QR_JOBSTATUS again{};
  ASSERT_EQ(QrJobGetStatus(&again), engine_ok);
  EXPECT_EQ(std::memcmp(&again, &status, sizeof status), 0);

  gate.open();
  wait_for_jobs();
  ASSERT_EQ(QrGetStatus(&st), engine_ok);
  EXPECT_EQ(st.JobInProgress, 0);
}

TEST_F(EngineApi, ASecondStartGivesThreeAndLeavesTheRunningJobAlone) {
  script_gate gate;
  write_script("5f3a21c0", gate.before_command() + backup_script);
  _QR_JOBINFO first = request("backup", "~x/5f3a21c0.xml");
  ASSERT_EQ(QrJobStart(&first), engine_ok);
  _QR_JOBSTATUS before{};
  QrJobGetStatus(&before);

  _QR_JOBINFO second = request("restore", "~x/6a000001.xml");
  EXPECT_EQ(QrJobStart(&second), engine_job_running);
  EXPECT_STREQ(second.cjobid, "");
  EXPECT_STREQ(atimekey, "5f3a21c0");
  _QR_JOBINFO info{};
  QrJobGetInfo(&info);
  EXPECT_STREQ(info.activity, "backup");
  EXPECT_STREQ(info.cjobid, "5f3a21c0");
  _QR_JOBSTATUS after{};
  QrJobGetStatus(&after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);

  gate.open();
  wait_for_jobs();
  // Once the job has ended (and cleaned up) the next one is admitted.
  write_script("6a000001", backup_script);
  EXPECT_EQ(QrJobStart(&second), engine_ok);
  wait_for_jobs();
}

TEST_F(EngineApi, AJobWhoseSetCannotBeOpenedFailsWithAnErrorAndSignalsItsEnd) {
  _QR_JOBINFO r = request("backup", hand_over_script("5f3a21c1", backup_script));
  ASSERT_EQ(QrJobStart(&r), engine_ok);
  wait_for_jobs();
  EXPECT_EQ(sync::wait_one(job_done_, guard_ms), sync::wait_object_0);
  EXPECT_EQ(sync::wait_one(schedule_done_, 0), sync::wait_timeout);
  _QR_JOBSTATUS status{};
  QrJobGetStatus(&status);
  EXPECT_STREQ(status.status, "Completed with errors");
  EXPECT_EQ(status.jobComplete, outcome_with_errors);
  EXPECT_NE(file_text(last_log_path()).find("ERROR: Backup: not opened: "),
            std::string::npos);
  EXPECT_EQ(QrJobState()->JobInProgress, 0);
  // The run copy of the script is gone.
  EXPECT_FALSE(std::filesystem::exists(program_folder() + "/runs/5f3a21c1.xml"));
}

TEST_F(EngineApi, AScheduledJobSetsBothCompletionEvents) {
  write_script("5f3a21c2", backup_script);
  _QR_JOBINFO r = request("schedule", "~x/5f3a21c2.xml");
  ASSERT_EQ(QrJobStart(&r), engine_ok);
  wait_for_jobs();
  EXPECT_EQ(sync::wait_one(job_done_, guard_ms), sync::wait_object_0);
  EXPECT_EQ(sync::wait_one(schedule_done_, guard_ms), sync::wait_object_0);
}

// A job whose script is refused ends at once, saying in its status that it did not run (a
// client waits on the outcome) and in its log why; the next job is admitted.
TEST_F(EngineApi, AJobWhoseScriptIsRefusedEndsSayingSoAndTheNextOneIsAdmitted) {
  const std::string whole = file_text(write_script("0badf00e", backup_script));
  const struct {
    const char* what;
    const char* key;
    std::string script;  // empty: no run copy
    const char* logged;
  } cases[] = {
      {"missing", "0badf00d", "", "ERROR: Input file not found"},
      {"cut short", "0badf00e", whole.substr(0, whole.size() - 12),
       "ERROR: Input file is malformed or exceeds limits"},
  };
  for (const auto& c : cases) {
    if (!c.script.empty()) std::ofstream(program_folder() + "/" + c.key + ".xml") << c.script;
    _QR_JOBINFO r = request("backup", "~x/" + std::string(c.key) + ".xml");
    ASSERT_EQ(QrJobStart(&r), engine_ok) << c.what;
    wait_for_jobs();
    EXPECT_EQ(sync::wait_one(job_done_, guard_ms), sync::wait_object_0) << c.what;
    EXPECT_NE(file_text(last_log_path()).find(c.logged), std::string::npos) << c.what;
    _QR_JOBSTATUS status{};
    QrJobGetStatus(&status);
    EXPECT_STREQ(status.status, script_refused_status) << c.what;
    EXPECT_EQ(status.jobComplete, outcome_with_errors) << c.what;
    const job_state* s = QrJobState();
    EXPECT_EQ(s->JobInProgress, 0) << c.what;
    EXPECT_EQ(s->StopImmed, 0) << c.what;
    EXPECT_EQ(s->StopAfterFile, 0) << c.what;
  }
  _QR_JOBINFO r = request("backup", "~x/0badf00d.xml");
  EXPECT_EQ(QrJobStart(&r), engine_ok);
}

TEST_F(EngineApi, AHostileScriptIsRefusedAndTheProcessGoesOn) {
  ASSERT_EQ(run_job("5f3a21c3", std::string(5000, '<') + "bkpscript operation=\"backup\">"),
            engine_ok);
  EXPECT_NE(file_text(last_log_path()).find("ERROR: "), std::string::npos);
  EXPECT_EQ(sync::wait_one(job_done_, guard_ms), sync::wait_object_0);
}

TEST_F(EngineApi, OnlyTheJobsOwnScriptCopyIsRemoved) {
  // A script path that is not "~x/<key>.xml" is read but never removed.
  const std::string other = program_folder() + "/keep-me.xml";
  std::ofstream(other) << "<?xml version=\"1.0\"?>\r\n<dataset>" << backup_script
                       << "</dataset>\r\n";
  _QR_JOBINFO r = request("backup", "~x/keep-me.xml");
  ASSERT_EQ(QrJobStart(&r), engine_ok);
  wait_for_jobs();
  EXPECT_TRUE(std::ifstream(other).good());
  // Such a request still gets a key of eight lower-case hexadecimal digits.
  EXPECT_TRUE(is_job_key(r.cjobid, job_key_form::made)) << r.cjobid;
  EXPECT_STREQ(atimekey, r.cjobid);
}

TEST_F(EngineApi, StopModes) {
  job_state* s = QrJobState();
  start_paused_job("5f3a21d3");
  // Without a disc write waiting, a stop only sets its flag.
  EXPECT_EQ(QrJobStop(stop_after_file), engine_ok);
  EXPECT_EQ(s->StopAfterFile, 1);
  EXPECT_EQ(s->StopImmed, 0);
  EXPECT_FALSE(the_job().params.burn_cancel.load());

  // With one waiting, the stop also ends its wait.
  sync::event write_done;
  ASSERT_TRUE(sync::succeeded(
      write_done.create(disc::ZOvEv::EventName(disc_write_event_name), sync::reset_mode::automatic,
                        false)));
  EXPECT_EQ(QrJobStop(stop_now), engine_ok);
  EXPECT_EQ(s->StopImmed, 1);
  EXPECT_TRUE(the_job().params.burn_cancel.load());
  EXPECT_EQ(sync::wait_one(write_done, 0), sync::wait_object_0);
  wait_for_jobs();
  the_job().params.burn_cancel.store(false);

  // Pausing and resuming without a job thread changes nothing; other modes do nothing.
  EXPECT_EQ(QrJobStop(stop_pause), engine_ok);
  EXPECT_EQ(s->PauseRequested, 0);
  EXPECT_EQ(QrJobStop(stop_resume), engine_ok);
  EXPECT_EQ(QrJobStop(17), engine_ok);
  EXPECT_EQ(QrJobStop(-1), engine_ok);
}

// A stop is meant for the job that runs: one sent while none runs (a late click in a progress
// window) is dropped, and the next job runs as it would have.
TEST_F(EngineApi, AStopMadeWhileNoJobRunsChangesNothing) {
  sync::event write_done;
  ASSERT_TRUE(sync::succeeded(
      write_done.create(disc::ZOvEv::EventName(disc_write_event_name), sync::reset_mode::automatic,
                        false)));
  EXPECT_EQ(QrJobStop(stop_after_file), engine_ok);
  EXPECT_EQ(QrJobStop(stop_now), engine_ok);
  EXPECT_EQ(QrJobState()->StopAfterFile, 0);
  EXPECT_EQ(QrJobState()->StopImmed, 0);
  EXPECT_FALSE(the_job().params.burn_cancel.load());
  EXPECT_EQ(sync::wait_one(write_done, 0), sync::wait_timeout);
  ASSERT_EQ(run_job("5f3a21c4", backup_script), engine_ok);
  _QR_JOBSTATUS status{};
  QrJobGetStatus(&status);
  // The set cannot be opened here: the job ends with errors, as it would without the stop.
  EXPECT_STREQ(status.status, "Completed with errors");
  EXPECT_EQ(status.jobComplete, outcome_with_errors);
  EXPECT_EQ(file_text(last_log_path()).find("stopped"), std::string::npos)
      << file_text(last_log_path());
}

TEST_F(EngineApi, APausedJobWaitsAndAStopStillEndsIt) {
  start_paused_job("5f3a21c5");
  // The paused job does not end by itself; a stop request ends it as aborted.
  EXPECT_EQ(sync::wait_one(job_done_, 200), sync::wait_timeout);
  EXPECT_EQ(QrJobState()->JobInProgress, 1);
  EXPECT_EQ(QrJobStop(stop_now), engine_ok);
  wait_for_jobs();
  _QR_JOBSTATUS status{};
  QrJobGetStatus(&status);
  EXPECT_EQ(status.jobComplete, outcome_aborted);
  EXPECT_EQ(QrJobState()->PauseRequested, 0);
}

TEST_F(EngineApi, APausedJobGoesOnWhenResumed) {
  start_paused_job("5f3a21c6");
  QrJobStop(stop_resume);
  wait_for_jobs();
  _QR_JOBSTATUS status{};
  QrJobGetStatus(&status);
  EXPECT_EQ(status.jobComplete, outcome_with_errors) << file_text(last_log_path());
}

TEST_F(EngineApi, MailSettingsReadBackWithoutThePassword) {
  ASSERT_EQ(run_job("5f3a21c7",
                    std::string(backup_script) +
                        R"(<logging log_write_opt="0"/>)"
                        R"(<mailinfo email="Y" send_name="Backups" from="b@example.test")"
                        R"( to="a@example.test" smtp_host="127.0.0.1:1" smtp_auth="1")"
                        R"( usernm="backup" passwd="s3cret" send_subject="Report"/>)"),
            engine_ok);
  _QR_EMAIL_INFO mail{};
  ASSERT_EQ(QrGetEmailInfo(&mail), engine_ok);
  EXPECT_STREQ(mail.strPasswd, "");
  EXPECT_EQ(QrJobState()->email.strPasswd[0], 0);
  // log_write_opt 0 sends nothing, so nothing was read of the mail settings.
  EXPECT_EQ(mail.bSendMail, 0);

  ASSERT_EQ(run_job("5f3a21c8",
                    std::string(backup_script) +
                        R"(<mailinfo email="Y" send_name="Backups" from="b@example.test")"
                        R"( to="a@example.test" smtp_host="127.0.0.1:1" smtp_auth="1")"
                        R"( usernm="backup" passwd="s3cret" send_subject="Report"/>)"),
            engine_ok);
  ASSERT_EQ(QrGetEmailInfo(&mail), engine_ok);
  EXPECT_STREQ(mail.strPasswd, "");
  EXPECT_STREQ(mail.strUserName, "backup");
  EXPECT_STREQ(mail.strSubject, "Report");
  EXPECT_STREQ(mail.strServer, "127.0.0.1:1");
  EXPECT_EQ(mail.iAuthState, 1);
  // The job thread cleared the send flag after the job; the password is kept as a secret.
  EXPECT_EQ(mail.bSendMail, 0);
  EXPECT_EQ(kept_mail_password(), "s3cret");
  EXPECT_EQ(the_job().mail.password, "");
}

TEST_F(EngineApi, TheAttachmentIsTheJobLog) {
  ASSERT_EQ(run_job("5f3a21c9", backup_script), engine_ok);
  _QR_EMAIL_INFO mail{};
  QrGetEmailInfo(&mail);
  const std::string attachment = mail.strAttachment;
  ASSERT_FALSE(attachment.empty());
  EXPECT_EQ(attachment.substr(attachment.rfind('\\') + 1), the_job().start_time_text + ".txt");
  EXPECT_NE(attachment.find("\\logs\\"), std::string::npos);
}

TEST_F(EngineApi, DeviceListRebuildRefreshAndCopy) {
  _QR_DEVICES devices{};
  std::snprintf(devices.name[device_command_entry], sizeof devices.name[0], "%s",
                device_command_rebuild);
  ASSERT_EQ(QrGetDevices(&devices), engine_ok);
  ASSERT_GE(devices.numdevices, 1);
  EXPECT_STREQ(devices.name[0], "C:\\");
  EXPECT_EQ(devices.devtype[0], 1);
  EXPECT_GT(devices.totspace[0], 0);

  _QR_DEVICES refreshed{};
  std::snprintf(refreshed.name[device_command_entry], sizeof refreshed.name[0], "%s",
                device_command_refresh);
  refreshed.id[device_command_entry] = 0;
  ASSERT_EQ(QrGetDevices(&refreshed), engine_ok);
  EXPECT_STREQ(refreshed.name[device_command_entry], std::string(23, ' ').c_str());
  EXPECT_STREQ(refreshed.name[0], "C:\\");

  _QR_DEVICES copy{};
  std::snprintf(copy.name[device_command_entry], sizeof copy.name[0], "anything");
  ASSERT_EQ(QrGetDevices(&copy), engine_ok);
  EXPECT_EQ(std::memcmp(&copy, &refreshed, sizeof copy), 0);
}

TEST_F(EngineApi, NoPlugInsAreBound) {
  _QR_PLUGINS plugins;
  std::memset(&plugins, 0x5A, sizeof plugins);
  ASSERT_EQ(QrPluginQuery(&plugins), engine_ok);
  EXPECT_EQ(plugins.numplugins, 0);
}

TEST_F(EngineApi, EngineExecSetsTheKeyAndStartsNothing) {
  EXPECT_EQ(EngineExec("backup", "~x/7a7a7a7a.xml"), engine_ok);
  EXPECT_STREQ(atimekey, "7a7a7a7a");
  EXPECT_EQ(QrJobState()->JobInProgress, 0);
  EXPECT_EQ(QrJobState()->hJobThread, 0u);
}

TEST_F(EngineApi, CloseTakesOnlyTheLibrarysOwnHandle) {
  void* handle = QrOpen();
  int other = 0;
  EXPECT_EQ(QrClose(&other), engine_other_module);
  EXPECT_EQ(QrClose(handle), engine_ok);
  EXPECT_EQ(QrClose(handle), engine_no_module);
}

}  // namespace
}  // namespace qr::engine::testing
