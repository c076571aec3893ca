// QrHost with a caller who belongs to the system's users' group and to no other: what such a
// user may do through the bus, what only operators and administrators may, and that the
// user's jobs run with the user's own rights. The host alone sees the groups (a mount
// namespace of its own), so the machine's group database is never changed.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>

#include "engine/tests/engine_fixture.h"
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
  // A job script in the shared folder, as the desktop program leaves one for its user.
  std::string write_script(const std::string& key, const std::string& body, uid_t owner) {
    const std::string path = home_ + "/" + key + ".xml";
    std::ofstream(path) << script_text(body);
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
    EXPECT_EQ(::chmod(path.c_str(), 0600), 0);
    return path;
  }
  static std::string script_text(const std::string& body) {
    return "<?xml version=\"1.0\"?>\r\n<dataset>" + body + "</dataset>\r\n";
  }
  // The job logs' texts, each checked to belong to `owner`.
  std::string logs_of(uid_t owner) {
    std::string text;
    for (const auto& entry : fsys::directory_iterator(home_ + "/logs")) {
      struct stat st {};
      EXPECT_EQ(::stat(entry.path().c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, owner) << entry.path();
      text += engine::testing::file_text(entry.path());
    }
    return text;
  }

  member_groups database_;
};

constexpr const char* no_device = R"(<writedevice>disk://C:\dev\null\set.qk7</writedevice>)";

TEST_F(MemberHost, AUserUsesTheSystemButNeitherDrivesNorTheService) {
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
                {"CdOpenDrive", "int32:0", "\"quorkeeper-operators\""},
                {"CdEraseDisc", "", "\"quorkeeper-operators\""},
                {"CdEject", "", "\"quorkeeper-operators\""}};
  for (const auto& c : closed) {
    const command_result r = call(c.method, c.args, user);
    EXPECT_TRUE(refused_with(r, "AccessDenied")) << c.method << ": " << r.output;
    EXPECT_NE(r.output.find("0x80070005"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("user " + user), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.group), std::string::npos) << r.output;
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
    return logs_of(65534).find("ERROR: Input file could not be opened") != std::string::npos;
  })) << logs_of(65534);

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
  ASSERT_EQ(::stat((out.path() + "/uid-65534").c_str(), &made), 0) << logs_of(65534);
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
  ASSERT_EQ(start_job("5f3a3420", "").status, 0);
  const command_result r = answered.get_future().get();
  EXPECT_TRUE(refused_with(r, "AccessDenied")) << r.output;
  EXPECT_NE(r.output.find("No prompt is waiting for user " + user), std::string::npos)
      << r.output;
}

}  // namespace
}  // namespace qr::host
