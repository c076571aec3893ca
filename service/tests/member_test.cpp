// QrHost with a caller who belongs to the system's users' group and to no other: what such a
// user may do through the bus, what only operators and administrators may, and that the
// user's jobs run with the user's own rights. The host alone sees the groups (a mount
// namespace of its own), so the machine's group database is never changed.

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/tests/engine_fixture.h"
#include "platform/sync/event.h"
#include "platform/sync/file_mapping.h"
#include "platform/sync/object_name.h"
#include "platform/sync/semaphore.h"
#include "platform/registry/tests/temp_folder.h"
#include "control/control_records.h"
#include "service/tests/host_fixture.h"
#include "service/tests/sink_client.h"

namespace qr::host {
namespace {

namespace fsys = std::filesystem;

const std::string user = std::to_string(member_groups::member_uid);

// Polls until `done` holds: a hang guard of a minute, never expected to pass.
template <class Check>
bool eventually(Check done) {
  for (int i = 0; i < 600; ++i) {
    if (done()) return true;
    ::usleep(100000);
  }
  return done();
}

class MemberHost : public Host {
 protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "the host's own group database needs a mount namespace, made as root";
    if (!database_.write()) GTEST_SKIP() << "uid 65534 has no entry in the user database";
    Host::SetUp();
    groups_ = &database_;
    installed_program_folder();
  }

  // The program folder as the installed system's: root's and the users' group's, as
  // `QrHost -Service` leaves it. The host then puts its shared folders right at its start.
  void installed_program_folder() {
    ASSERT_EQ(::chown(home_.c_str(), 0, database_.users_gid()), 0);
  }

  // Starts the job of the run copy "~x/<key>.xml" as `who` ("" for root), once the job
  // before it has let go of the engine. The call's result.
  command_result start_job(const std::string& key, const std::string& who) {
    _QR_JOBINFO info{};
    std::strcpy(info.activity, "backup");
    std::snprintf(info.xmlfile, sizeof info.xmlfile, "~x/%s.xml", key.c_str());
    command_result r;
    eventually([&] {
      r = call("JobStart", record_arg(info), who);
      return r.output.find("already running") == std::string::npos;
    });
    return r;
  }
  bool job_running() {
    _QR_STATUS status{};
    return reply_record("GetStatus", status) && status.JobInProgress != 0;
  }
  // The job logs' texts, each checked to be the service's (whoever's job it was).
  std::string logs() {
    std::string text;
    for (const auto& entry : fsys::directory_iterator(home_ + "/logs")) {
      struct stat st {};
      EXPECT_EQ(::stat(entry.path().c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, 0u) << entry.path();
      EXPECT_EQ(st.st_mode & 022, 0u) << entry.path();
      text += engine::testing::file_text(entry.path());
    }
    return text;
  }

  member_groups database_;
};

TEST_F(MemberHost, AUserUsesTheSystemButNeitherWritesDiscsNorControlsTheService) {
  start_host();
  const std::pair<std::string, std::string> open_to_users[] = {
      {"Open", bytes(sizeof(_QR_ENVIRONMENT))},
      {"GetStatus", bytes(sizeof(_QR_STATUS))},
      {"GetPriority", bytes(sizeof(_QR_STATUS))},
      {"GetDevices", bytes(sizeof(_QR_DEVICES))},
      {"PluginQuery", bytes(sizeof(_QR_PLUGINS))},
      {"Progress", "int32:2"},
      {"CdGetDriveCount", ""},
      {"SchDisplayQueue", bytes(sizeof(_QR_SCH_QUEUE))}};
  for (const auto& [method, args] : open_to_users) {
    const command_result r = call(method, args, user);
    EXPECT_EQ(r.status, 0) << method << ": " << r.output;
  }
  const struct {
    std::string method, args;
    const char* group;
  } closed[] = {{"Close", "uint32:0", "\"quorkeeper-admins\""},
                {"JobSetStatus", bytes(sizeof(_QR_JOBSTATUS)), "\"quorkeeper-admins\""},
                {"SetPriority", bytes(sizeof(_QR_STATUS)), "\"quorkeeper-admins\""},
                {"SchControl", "int32:0", "\"quorkeeper-admins\""},
                {"CdInsertIsoItem", "string:x string:y", "\"quorkeeper-operators\""},
                {"CdWriteCD", "string:v", "\"quorkeeper-operators\""},
                {"CdClearIsoImage", "", "\"quorkeeper-operators\""}};
  for (const auto& c : closed) {
    const command_result r = call(c.method, c.args, user);
    EXPECT_TRUE(refused_with(r, "AccessDenied")) << c.method << ": " << r.output;
    EXPECT_NE(r.output.find("0x80070005"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("user " + user), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.group), std::string::npos) << r.output;
  }
  // The drive's own road (open, erase, tray) is the user's: without a drive it fails, but
  // for want of one, not of a group.
  for (const auto& [method, args] :
       std::vector<std::pair<std::string, std::string>>{{"CdOpenDrive", "int32:0"},
                                                        {"CdEraseDisc", ""},
                                                        {"CdEraseDiscFull", ""},
                                                        {"CdEject", ""}}) {
    const command_result r = call(method, args, user);
    EXPECT_FALSE(refused_with(r, "AccessDenied")) << method << ": " << r.output;
  }
  // The refused Close left the service running, for the user as for root.
  EXPECT_EQ(call("GetStatus", bytes(sizeof(_QR_STATUS)), user).status, 0);
  EXPECT_EQ(call("Close", "uint32:0").status, 0);
  EXPECT_EQ(wait_host(), 0);
}

TEST_F(MemberHost, AUsersJobRunsAsTheUser) {
  start_host();
  qr::testing::temp_folder secrets, out;
  ::chmod(secrets.path().c_str(), 0755);
  ::chmod(out.path().c_str(), 0777);
  const std::string secret = secrets.path() + "/secret";
  std::ofstream(secret) << "root only";
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);

  // The engine reads a script only root may read with the user's rights: it cannot.
  write_script("5f3a3400", no_device, 0);
  ASSERT_EQ(start_job("5f3a3400", user).status, 0);
  EXPECT_TRUE(eventually([&] {
    return logs().find("ERROR: Input file could not be opened") != std::string::npos;
  })) << logs();

  // The job's own commands run as the user, who cannot copy the root-only file; its mail
  // settings read back without their password.
  write_script("5f3a3401",
               R"(<bkpscript operation="backup" name="set"/><custom before="touch )" +
                   out.path() + "/uid-$(id -u); cp " + secret + " " + out.path() + R"(/copy"/>)" +
                   no_device +
                   R"(<mailinfo email="Y" send_name="Backups" from="b@example.test")"
                   R"( to="a@example.test" smtp_host="127.0.0.1:1" smtp_auth="1")"
                   R"( usernm="backup" passwd="s3cret" send_subject="Report"/>)",
               65534);
  const command_result started = start_job("5f3a3401", user);
  ASSERT_EQ(started.status, 0) << started.output;
  ASSERT_TRUE(eventually([&] { return !job_running(); }));
  struct stat made {};
  ASSERT_EQ(::stat((out.path() + "/uid-65534").c_str(), &made), 0) << logs();
  EXPECT_EQ(made.st_uid, 65534u);
  EXPECT_FALSE(fsys::exists(out.path() + "/copy"));
  for (const std::string& who : {user, std::string()}) {
    _QR_EMAIL_INFO mail{};
    ASSERT_TRUE(reply_record("JobGetEmail", mail, who)) << who;
    EXPECT_STREQ(mail.strUserName, "backup");
    EXPECT_EQ(std::string(mail.strPasswd, sizeof mail.strPasswd),
              std::string(sizeof mail.strPasswd, '\0'));
    const std::string bytes(reinterpret_cast<const char*>(&mail), sizeof mail);
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
  }
}

TEST_F(MemberHost, AUserCannotStopOrReadRootsJob) {
  start_host();
  // Root's job waits in its first command until the test lets it go on.
  qr::testing::temp_folder gate;
  write_script("5f3a3410",
               R"(<bkpscript operation="backup" name="set"/><custom before="while [ ! -e )" +
                   gate.path() + R"(/go ]; do sleep 0.1; done"/>)" + no_device,
               0);
  const command_result started = start_job("5f3a3410", "");
  ASSERT_EQ(started.status, 0) << started.output;

  const std::pair<std::string, std::string> owners_only[] = {
      {"JobStop", "int32:0"},
      {"JobGetStatus", bytes(sizeof(_QR_JOBSTATUS))},
      {"JobGetInfo", bytes(sizeof(_QR_JOBINFO))},
      {"JobGetEmail", bytes(sizeof(_QR_EMAIL_INFO))}};
  // Admitted as a user of the system, refused as not the job's owner.
  for (const auto& [method, args] : owners_only) {
    const command_result r = call(method, args, user);
    EXPECT_TRUE(refused_with(r, "AccessDenied")) << method << ": " << r.output;
    EXPECT_NE(r.output.find("0x80070005"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Only the job's owner or an administrator"), std::string::npos)
        << r.output;
  }
  EXPECT_TRUE(job_running());
  // Root, its owner, stops it.
  EXPECT_EQ(call("JobStop", "int32:0").status, 0);
  std::ofstream(gate.path() + "/go");
  EXPECT_TRUE(eventually([&] { return !job_running(); }));
  _QR_JOBSTATUS status{};
  ASSERT_TRUE(reply_record("JobGetStatus", status));
  EXPECT_STREQ(status.status, "Aborted");
}

TEST_F(MemberHost, AUserSchedulesItsOwnScriptsAndLeavesRootsSchedulesAlone) {
  start_host();
  std::ofstream(drive_.path() + "/root.xml") << "<dataset/>";
  std::ofstream(drive_.path() + "/mine.xml") << "<dataset/>";
  ASSERT_EQ(::chown((drive_.path() + "/mine.xml").c_str(), 65534, 65534), 0);
  ASSERT_EQ(call("SchUpdate", record_arg(new_schedule(2, "5f3a3500", "roots", "C:\\root.xml")))
                .status,
            0);
  // The user's own script may be scheduled; root's may not, nor may root's schedule change.
  const command_result own =
      call("SchUpdate", record_arg(new_schedule(2, "5f3a3501", "mine", "C:\\mine.xml")), user);
  EXPECT_EQ(own.status, 0) << own.output;
  _QR_SCH_REC take_over = new_schedule(2, "5f3a3502", "taken", "C:\\root.xml");
  _QR_SCH_REC remove = new_schedule(2, "5f3a3500", "roots", "C:\\root.xml");
  remove.action = 2;
  _QR_SCH_REC pause = remove;
  pause.action = 3;
  pause.status = 4;
  for (const _QR_SCH_REC& rec : {take_over, remove, pause}) {
    const command_result r = call("SchUpdate", record_arg(rec), user);
    EXPECT_TRUE(refused_with(r, "AccessDenied")) << rec.action << ": " << r.output;
  }
  const std::string rows = schedule_rows();
  EXPECT_NE(rows.find("roots=1"), std::string::npos) << rows;
  EXPECT_NE(rows.find("mine=1"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("taken="), std::string::npos) << rows;
}

TEST_F(MemberHost, ASetFileIsReadWithTheCallersRights) {
  start_host();
  for (const char* name : {"/root-only.qk7", "/open.qk7"})
    std::ofstream(drive_.path() + name) << "QRSET dr=1 ";
  ASSERT_EQ(::chmod((drive_.path() + "/root-only.qk7").c_str(), 0600), 0);
  ASSERT_EQ(::chmod((drive_.path() + "/open.qk7").c_str(), 0644), 0);
  const std::string root_only = "'string:C:\\root-only.qk7'", open = "'string:C:\\open.qk7'";
  const command_result by_root = call("IsDrCompatible", root_only);
  EXPECT_NE(by_root.output.find("int32 1"), std::string::npos) << by_root.output;
  const command_result by_user = call("IsDrCompatible", root_only, user);
  EXPECT_TRUE(refused_with(by_user, "InvalidArgs")) << by_user.output;
  const command_result readable = call("IsDrCompatible", open, user);
  EXPECT_NE(readable.output.find("int32 1"), std::string::npos) << readable.output;
}

TEST_F(MemberHost, OnlyTheUserAskedAnswersAPrompt) {
  start_host();
  // Root's sink is asked when root's job starts; meanwhile the user tries to answer.
  sink_client sink;
  ASSERT_TRUE(sink.connect(bus_.address()));
  ASSERT_TRUE(sink.advise());
  std::promise<command_result> answered;
  std::once_flag first_prompt;
  sink.while_asked = [&] {
    std::call_once(first_prompt,
                   [&] { answered.set_value(call("SendResponse", "int32:6", user)); });
  };
  sink.serve();
  write_script("5f3a3420", no_device, 0);
  ASSERT_EQ(start_job("5f3a3420", "").status, 0);
  const command_result r = answered.get_future().get();
  EXPECT_TRUE(refused_with(r, "AccessDenied")) << r.output;
  EXPECT_NE(r.output.find("No prompt is waiting for user " + user), std::string::npos)
      << r.output;
}

TEST_F(MemberHost, AfterACrashTheRunCopyAndTheOrphanJobFolderGoAndJobsRunAgain) {
  // The job's command outlives the service that started it: the test takes it in, so that it
  // can wait for its end rather than leave it holding the test's output.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  struct subreaper_off {
    ~subreaper_off() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  } off;
  start_host();
  const std::string src = drive_.make("src"), sets = drive_.make("sets");
  std::ofstream(src + "/a.txt") << std::string(3000, 'a');
  const std::string selection =
      R"(<inclusions><path><s>C:<s checked="1">src</s></s></path></inclusions>)";
  const auto backup_to = [&](const std::string& set, const std::string& extra) {
    return R"(<bkpscript operation="backup" name="set"/><writedevice>disk://C:\sets\)" + set +
           R"(.qk7</writedevice>)" + selection + extra;
  };
  write_script("5f3a3600", backup_to("early", ""), 0);
  ASSERT_EQ(start_job("5f3a3600", "").status, 0);
  ASSERT_TRUE(eventually([&] { return !job_running(); }));
  ASSERT_TRUE(fsys::exists(home_ + "/Data/5f3a3600"));

  // The service dies while a job waits in its first command.
  qr::testing::temp_folder gate;
  write_script("5f3a3601",
               backup_to("crashed", R"(<custom before="echo $$ &gt; )" + gate.path() +
                                        R"(/pid.tmp; mv )" + gate.path() + "/pid.tmp " + gate.path() +
                                        R"(/pid; while [ ! -e )" + gate.path() +
                                        R"(/go ]; do sleep 0.1; done"/>)"),
               0);
  ASSERT_EQ(start_job("5f3a3601", "").status, 0);
  ASSERT_TRUE(eventually([&] { return fsys::exists(gate.path() + "/pid"); }));
  ASSERT_TRUE(eventually([&] { return fsys::exists(home_ + "/Data/5f3a3601"); }));
  // The service took its own copy of the script the caller named (and the caller's is gone).
  ASSERT_TRUE(fsys::exists(home_ + "/runs/5f3a3601.xml"));
  EXPECT_FALSE(fsys::exists(home_ + "/5f3a3601.xml"));
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = 0;
  // The job's command, left behind, ends, and is waited for.
  std::ofstream(gate.path() + "/go");
  pid_t command = 0;
  std::ifstream(gate.path() + "/pid") >> command;
  ASSERT_GT(command, 0);
  EXPECT_EQ(::waitpid(command, nullptr, 0), command);
  // Its last sleep, if any, is ours too by now.
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }

  start_host();
  EXPECT_FALSE(fsys::exists(home_ + "/runs/5f3a3601.xml"));
  EXPECT_FALSE(fsys::exists(home_ + "/Data/5f3a3601"));
  EXPECT_TRUE(fsys::exists(home_ + "/Data/5f3a3600"));
  // The earlier set restores, and a new job runs.
  fsys::remove_all(src);
  write_script("5f3a3602",
               R"(<bkpscript operation="restore"/><writedevice>disk://C:\sets\early.qk7</writedevice>)" +
                   selection,
               0);
  ASSERT_EQ(start_job("5f3a3602", "").status, 0);
  ASSERT_TRUE(eventually([&] { return !job_running(); }));
  EXPECT_EQ(engine::testing::file_text(src + "/a.txt"), std::string(3000, 'a'));
  _QR_JOBSTATUS status{};
  ASSERT_TRUE(reply_record("JobGetStatus", status));
  EXPECT_STREQ(status.status, "Completed");
}

// The service's named objects, as the tray and the desktop open them: the users' group may
// as far as each object lets it (the job state it may only read, the presence and job-end
// events only watch, the service's own completion events and instance mark not reach at all),
// anybody else may not. They lie in the service's folder, root's, which nobody else may
// write. The opening process is uid 65534 with the group's id as its only supplementary
// group, or without it.
TEST_F(MemberHost, TheServicesNamedObjectsOpenToItsGroupAsFarAsEachLetsAndToNobodyElse) {
  start_host();
  write_script("5f3a3420", no_device, 0);  // a job makes the job-end event
  ASSERT_EQ(start_job("5f3a3420", "").status, 0);
  ASSERT_TRUE(eventually([&] { return !job_running(); }));

  enum class opening { event, event_watch, semaphore, mapping, mapping_read_only };
  const auto open_as = [&](const char* name, opening how, bool in_group) {
    const pid_t child = ::fork();
    if (child == 0) {
      const gid_t groups[] = {gid_t(database_.users_gid())};
      if (::setgroups(in_group ? 1 : 0, groups) != 0 || ::setgid(65534) != 0 ||
          ::setuid(65534) != 0)
        ::_exit(100);
      sync::event event;
      sync::semaphore semaphore;
      sync::file_mapping map;
      switch (how) {
        case opening::event:
          ::_exit(int(event.open(name, sync::object_home::service)));
        case opening::event_watch:
          ::_exit(int(event.open_to_watch(name, sync::object_home::service)));
        case opening::semaphore:
          ::_exit(int(semaphore.open(name, sync::object_home::service)));
        case opening::mapping:
          ::_exit(int(map.open(name, sync::object_home::service)));
        case opening::mapping_read_only:
          ::_exit(int(map.open_read_only(name, sync::object_home::service)));
      }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? sync::status(WEXITSTATUS(status)) : sync::status::failed;
  };
  const struct {
    const char* name;
    opening how;
    unsigned mode;
    sync::status member_gets;
  } objects[] = {{"hevQrStarted", opening::event_watch, 0640, sync::status::ok},
                 {"hevQrStarted", opening::event, 0640, sync::status::access_denied},
                 {"hevQrStopped", opening::event_watch, 0640, sync::status::ok},
                 {"Global\\QrJobEnded", opening::event_watch, 0640, sync::status::ok},
                 {"Global\\QrJobEnded", opening::event, 0640, sync::status::access_denied},
                 {"Global\\QrJobComplete", opening::event, 0600, sync::status::access_denied},
                 {"QrMsgIf", opening::event, 0600, sync::status::access_denied},
                 {"QrKernelJobState", opening::mapping_read_only, 0640, sync::status::ok},
                 {"QrKernelJobState", opening::mapping, 0640, sync::status::access_denied},
                 {"QrHostService", opening::semaphore, 0600, sync::status::access_denied}};
  struct stat folder {};
  ASSERT_EQ(::stat(objects_.c_str(), &folder), 0);
  EXPECT_EQ(folder.st_uid, 0u);
  EXPECT_EQ(folder.st_mode & 07777, 0755u);
  for (const auto& o : objects) {
    struct stat st {};
    const std::string file = objects_ + "/" + sync::object_file_name(o.name);
    ASSERT_EQ(::stat(file.c_str(), &st), 0) << o.name;
    EXPECT_EQ(st.st_uid, 0u) << o.name;
    EXPECT_EQ(st.st_mode & 0777, o.mode) << o.name;
    if (o.mode != 0600) {
      EXPECT_EQ(st.st_gid, database_.users_gid()) << o.name;
    }
    EXPECT_EQ(open_as(o.name, o.how, true), o.member_gets) << o.name;
    EXPECT_EQ(open_as(o.name, o.how, false), sync::status::access_denied) << o.name;
  }
}

// Two users of the system, 65534 and 1 (Debian's "daemon"), share the program folder.
class TwoMembersHost : public MemberHost {
 protected:
  static constexpr uid_t second_uid = 1;
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the host's own group database needs root";
    if (!database_.write(second_uid)) GTEST_SKIP() << "uid 65534 or 1 has no user name";
    Host::SetUp();
    groups_ = &database_;
    installed_program_folder();
  }
};

TEST_F(TwoMembersHost, JobsOfTwoMembersAreRecordedAndTheirSetsStayTheirOwn) {
  start_host();
  const std::string src = drive_.make("src"), sets = drive_.make("sets");
  ::chmod(src.c_str(), 0755);
  ::chmod(sets.c_str(), 0777);
  std::ofstream(src + "/a.txt") << std::string(3000, 'a');
  ::chmod((src + "/a.txt").c_str(), 0644);
  const std::string selection =
      R"(<inclusions><path><s>C:<s checked="1">src</s></s></path></inclusions>)";
  const std::string second = std::to_string(second_uid);
  const struct {
    const char* key;
    uid_t uid;
    std::string caller;
    const char* set;
  } jobs[] = {{"5f3a3700", member_groups::member_uid, user, "first"},
              {"5f3a3701", second_uid, second, "second"}};
  for (const auto& job : jobs) {
    write_script(job.key,
                 R"(<bkpscript operation="backup" name="set"/><writedevice>disk://C:\sets\)" +
                     std::string(job.set) + R"(.qk7</writedevice>)" + selection,
                 job.uid);
    const command_result started = start_job(job.key, job.caller);
    ASSERT_EQ(started.status, 0) << started.output;
    ASSERT_TRUE(eventually([&] { return !job_running(); }));
    _QR_JOBSTATUS status{};
    ASSERT_TRUE(reply_record("JobGetStatus", status));
    EXPECT_STREQ(status.status, "Completed") << job.key;
  }
  const command_result rows = run(
      "/usr/bin/python3 -c \"import dbfread; print(sorted(r['REC_ID'].strip() for r in "
      "dbfread.DBF('" + home_ + "/Data/JobsTable.dbf', ignore_missing_memofile=True) "
      "if r['REC_ID'].startswith('5f3a37')))\"");
  EXPECT_EQ(rows.output, "['5f3a3700', '5f3a3701']\n") << rows.output;
  EXPECT_EQ(fsys::file_size(home_ + "/logs/logs.db"), 2u * 1960u);
  // Everything the jobs left in the service's folders is the service's: the shared tables
  // and the history the group reads; a job's folder and log its user alone (an ACL, whose
  // mask the mode's group bits show); the sets their owners'.
  struct stat home_st {};
  ASSERT_EQ(::stat(home_.c_str(), &home_st), 0);
  for (const char* shared : {"/Data", "/logs"})
    for (const auto& entry : fsys::recursive_directory_iterator(home_ + shared)) {
      struct stat st {};
      ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, 0u) << entry.path();
      EXPECT_EQ(st.st_mode & 022, 0u) << entry.path();
      const std::string relative = entry.path().string().substr(home_.size());
      const bool own = (std::string(shared) == "/logs" && entry.path().extension() == ".txt") ||
                       (std::string(shared) == "/Data" &&
                        std::count(relative.begin(), relative.end(), '/') > 1) ||
                       (S_ISDIR(st.st_mode) && std::string(shared) == "/Data");
      if (own) {
        EXPECT_EQ(st.st_mode & 07, 0u) << entry.path();
      } else {
        EXPECT_EQ(st.st_gid, home_st.st_gid) << entry.path();
        EXPECT_EQ(st.st_mode & 07777, 0640u) << entry.path();
      }
    }
  for (const auto& job : jobs) {
    struct stat st {};
    ASSERT_EQ(::stat((sets + "/" + job.set + ".qk7").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << job.set;
    EXPECT_EQ(st.st_uid, job.uid) << job.set;
  }
  // The second member cannot restore the first's set, and is told why.
  write_script("5f3a3702",
               R"(<bkpscript operation="restore"/><writedevice>disk://C:\sets\first.qk7</writedevice>)" +
                   selection,
               second_uid);
  ASSERT_EQ(start_job("5f3a3702", second).status, 0);
  ASSERT_TRUE(eventually([&] { return !job_running(); }));
  _QR_JOBSTATUS status{};
  ASSERT_TRUE(reply_record("JobGetStatus", status));
  EXPECT_STRNE(status.status, "Completed");
  std::string logs;
  for (const auto& entry : fsys::directory_iterator(home_ + "/logs"))
    logs += engine::testing::file_text(entry.path());
  EXPECT_NE(logs.find("the set file may be read only by the user who made it"),
            std::string::npos) << logs;
}

// Runs `f` on this thread as `uid` (a raw system call changes the calling thread only), so
// that a connection it opens is that user's.
template <class F>
bool as_user(uid_t uid, F f) {
  if (::syscall(SYS_setresgid, -1, uid, -1) != 0 || ::syscall(SYS_setresuid, -1, uid, -1) != 0)
    return false;
  const bool done = f();
  ::syscall(SYS_setresuid, -1, 0, -1);
  ::syscall(SYS_setresgid, -1, 0, -1);
  return done;
}

// The host on a bus with the system bus's rules and no others than the policy that
// "QrHost -Service" installs.
class SystemBusHost : public MemberHost {
 protected:
  bool start_bus() override {
    const std::string root = install_root_.path();
    // The root's own group database, where the install adds the system's groups.
    std::filesystem::create_directories(root + "/etc");
    std::ofstream(root + "/etc/group") << "root:x:0:\n";
    std::ofstream(root + "/etc/gshadow") << "root:*::\n";
    const command_result installed =
        run("QR_INSTALL_ROOT=" + root + " " + QR_HOST_PROGRAM + " -Service");
    EXPECT_EQ(installed.status, 0) << installed.output;
    return bus_.start_system_like(root + "/usr/share/dbus-1/system.d");
  }
  // Adds a removable drive E: (a folder every user may write) holding a set file of the
  // member's that is already there.
  std::string removable_drive_with_a_set() {
    const std::string usb = drive_.make("usb");
    ::chmod(usb.c_str(), 0777);
    for (std::string& e : environment_)
      if (e.rfind("QR_DRIVES=", 0) == 0) e += ";E=" + usb + ",type=removable,medium=1";
    const std::string set = usb + "/set.qk7";
    std::ofstream(set) << "precious";
    EXPECT_EQ(::chown(set.c_str(), member_groups::member_uid, member_groups::member_uid), 0);
    return set;
  }
  static constexpr const char* to_the_removable_set =
      R"(<bkpscript operation="backup" name="set"/><writedevice>disk://E:\set.qk7</writedevice>)";

  qr::testing::temp_folder install_root_;
};

TEST_F(SystemBusHost, AMembersSinkAnswersThePromptsOfItsOwnJob) {
  const std::string set = removable_drive_with_a_set();
  start_host();
  // The member's sink answers Ignore (replace the set) through SendResponse.
  sink_client sink;
  ASSERT_TRUE(as_user(member_groups::member_uid,
                      [&] { return sink.connect(bus_.address()) && sink.advise(); }));
  sink.respond_with = 5;
  std::mutex seen_lock;
  std::vector<std::pair<int32_t, std::string>> seen;
  sink.while_asked = [&] {
    const std::lock_guard hold(seen_lock);
    seen.emplace_back(sink.last_message.load(), sink.last_text);
  };
  sink.serve();
  write_script("5f3a3500", to_the_removable_set, member_groups::member_uid);
  const command_result started = start_job("5f3a3500", user);
  ASSERT_EQ(started.status, 0) << started.output;
  ASSERT_TRUE(eventually([&] { return !job_running(); }));
  EXPECT_NE(engine::testing::file_text(set), "precious") << logs();
  const std::lock_guard hold(seen_lock);
  EXPECT_NE(std::find(seen.begin(), seen.end(), std::pair<int32_t, std::string>{42, "E:\\set.qk7"}),
            seen.end());
}

TEST_F(SystemBusHost, TheServiceItselfRefusesANonMemberNamingTheGroup) {
  // A system account ("daemon", uid 1 on Debian) that belongs to no group of the system;
  // the bus lets it through to the service.
  if (::getpwuid(1) == nullptr) GTEST_SKIP() << "uid 1 has no entry in the user database";
  start_host();
  const command_result r = call("GetStatus", bytes(sizeof(_QR_STATUS)), "1");
  EXPECT_TRUE(refused_with(r, "AccessDenied")) << r.output;
  EXPECT_NE(r.output.find("0x80070005"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\"quorkeeper\""), std::string::npos) << r.output;
  EXPECT_EQ(call("GetStatus", bytes(sizeof(_QR_STATUS)), user).status, 0);
}

TEST_F(SystemBusHost, AnUnansweredPromptHoldsUpNobodyElse) {
  removable_drive_with_a_set();
  start_host();
  // The member's sink sits on the set-file prompt until the test lets it answer.
  sink_client sink;
  ASSERT_TRUE(as_user(member_groups::member_uid,
                      [&] { return sink.connect(bus_.address()) && sink.advise(); }));
  std::promise<void> asked;
  std::once_flag first;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  sink.while_asked = [&] {
    if (sink.last_message.load() != 42) return;
    std::call_once(first, [&] { asked.set_value(); });
    released.wait();
  };
  sink.serve();
  write_script("5f3a3510", to_the_removable_set, member_groups::member_uid);
  ASSERT_EQ(start_job("5f3a3510", user).status, 0);
  asked.get_future().wait();
  // More starts than the service has workers are refused at once, and every other call is
  // answered while the prompt waits; the job's owner can still stop it.
  for (int i = 0; i < 6; ++i) {
    write_script("5f3a3511", to_the_removable_set, member_groups::member_uid);
    _QR_JOBINFO info{};
    std::strcpy(info.activity, "backup");
    std::strcpy(info.xmlfile, "~x/5f3a3511.xml");
    const command_result refused = call("JobStart", record_arg(info), user);
    EXPECT_TRUE(refused_with(refused, "already running")) << refused.output;
  }
  EXPECT_TRUE(job_running());
  EXPECT_EQ(call("JobStop", "int32:0", user).status, 0);
  release.set_value();
  EXPECT_TRUE(eventually([&] { return !job_running(); }));
}

}  // namespace
}  // namespace qr::host
