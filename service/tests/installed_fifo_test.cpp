// What a member may put in the program folder holds up neither the root service nor another
// member: a named pipe where root reads a status list or a drive table is refused at once, and
// the folders where members save their jobs are the service's, never the first member's.

#include <sys/wait.h>

#include <cstdio>

#include "devices/device_list.h"
#include "engine/engine_codes.h"
#include "service/tests/installed_layout_fixture.h"

#if QR_WITH_DESKTOP_FILES
#include "desktop/app/private_file.h"
#include "desktop/backup/backup_job_files.h"
#endif

namespace qr::host {
namespace {

class InstalledFifo : public InstalledLayout {
 protected:
  void TearDown() override {
    for (const std::string& name : planted_) ::unlink((home_ + "/" + name).c_str());
    // A service held by a pipe (before this mend) is ended and started again, so that the
    // tests after this one find it answering.
    if (restart_at_end_) {
      const command_result r = layout("restart " + state_);
      EXPECT_EQ(r.status, 0) << r.output;
    }
    InstalledLayout::TearDown();
  }
  // A pipe made by qrmember1 at `name` in the program folder.
  void plant_pipe(const std::string& name) {
    planted_.push_back(name);
    const command_result r = as("qrmember1", "mkfifo -m 660 " + home_ + "/" + name);
    ASSERT_EQ(r.status, 0) << r.output;
  }
  bool answers_status(const std::string& user) {
    _QR_STATUS status{};
    return reply_record_bytes(call("GetStatus", record_text(status), user)).size() ==
           sizeof status;
  }
  std::vector<std::string> planted_;
  bool restart_at_end_ = false;
};

TEST_F(InstalledFifo, APipeAsTheCertificateStatusFileDoesNotHoldTheServicesStart) {
  // Absent after install (the service writes it later): a member puts a pipe there first.
  ::unlink((home_ + "/cert_srv.inf").c_str());
  plant_pipe("cert_srv.inf");
  restart_at_end_ = true;
  // The layout waits a bounded time for the engine to answer: a start held by the pipe fails.
  const command_result restarted = layout("restart " + state_);
  ASSERT_EQ(restarted.status, 0) << restarted.output;
  EXPECT_TRUE(answers_status("qrmember1"));
  EXPECT_TRUE(answers_status("root"));
  // The probe said why it left the component out.
  EXPECT_NE(qr::testing::read_file(state_ + "/qrhost.log")
                .find("cert_srv.inf is not a regular file reached without a link"),
            std::string::npos);
  restart_at_end_ = false;
}

TEST_F(InstalledFifo, APipeAsTheDriveTableDoesNotWedgeTheDeviceList) {
  // A tape drive, so that the device list reads the drive tables.
  add_tape_drive();
  plant_pipe("drives.xml");
  // Each call is bounded by its reply time: a list held by the pipe gives no answer, and
  // every later call waits behind it.
  const std::string first = devices_rebuilt("qrmember1");
  ASSERT_EQ(first.size(), sizeof(_QR_DEVICES)) << "GetDevices did not answer";
  _QR_DEVICES devices{};
  std::memcpy(&devices, first.data(), sizeof devices);
  bool tape = false;
  for (int i = 0; i < devices.numdevices && i < engine::device_command_entry; ++i)
    tape = tape || devices.devtype[i] == dev::devtype_tape;
  EXPECT_TRUE(tape) << "the drive is listed without the user table";
  EXPECT_EQ(devices_rebuilt("qradmin").size(), sizeof(_QR_DEVICES)) << "a later call waits";
  // The service says which table it left out.
  EXPECT_NE(qr::testing::read_file(state_ + "/qrhost.log")
                .find("drives.xml is not a regular file reached without a link"),
            std::string::npos);
  struct stat st {};
  EXPECT_TRUE(::lstat((home_ + "/drives.xml").c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
      << "the member's pipe was replaced";
}

#if QR_WITH_DESKTOP_FILES
namespace desktop_saves {
using namespace qr::desktop;

// The desktop's saving of a job file, run as a member in the layout: the outcome's result,
// and the text the user is told.
struct member_save {
  bool written = false;
  std::string told;
};

class InstalledSharedFolders : public InstalledLayout {
 protected:
  void SetUp() override {
    InstalledLayout::SetUp();
    if (IsSkipped()) return;
    // The program folder's own "scripts" is set aside for the test and put back after it.
    scripts_ = home_ + "/scripts";
    if (fsys::exists(scripts_)) fsys::rename(scripts_, work_ + "/scripts-kept");
  }
  void TearDown() override {
    std::error_code ignored;
    if (!scripts_.empty()) {
      fsys::remove_all(scripts_, ignored);
      if (fsys::exists(work_ + "/scripts-kept")) fsys::rename(work_ + "/scripts-kept", scripts_);
    }
    InstalledLayout::TearDown();
  }
  // A shared folder as the service makes it: root's and the group's, setgid and sticky.
  void make_as_the_service(const std::string& path) {
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(::chown(path.c_str(), 0, users_gid()), 0);
    ASSERT_EQ(::chmod(path.c_str(), 03770), 0);
  }
  // `user`'s desktop saves the job `name` into the shared folder of backup jobs.
  member_save save_job(const std::string& user, const std::string& name,
                       const std::string& script) {
    const std::string home = home_;
    const std::string told =
        answer_in_layout(env_["QR_INSTALLED_NAMESPACE"], uid(user), users_gid(), [&] {
          job_files_request request;
          request.script = script;
          request.program_folder = home;
          request.job_path = backup_scripts_folder(home) + name + job_file_extension;
          const job_files_outcome outcome = write_backup_job_files(request);
          return std::string(outcome.result == write_result::written ? "1" : "0") +
                 (outcome.problem.empty()
                      ? write_failure_text(outcome.result, outcome.failed_path)
                      : outcome.problem);
        });
    member_save saved;
    saved.written = !told.empty() && told[0] == '1';
    saved.told = told.empty() ? "the member's process gave no answer" : told.substr(1);
    return saved;
  }
  struct stat status_of(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
  }

  std::string scripts_;
};

TEST_F(InstalledSharedFolders, TwoMembersSaveTheirJobsInTheServicesFolders) {
  const std::string backup = scripts_ + "/backup";
  // Before the service made them, the first member's desktop makes none of its own: it says
  // the folder is missing.
  const member_save early = save_job("qrmember1", "M1Job", "<dataset/>");
  EXPECT_FALSE(early.written);
  EXPECT_NE(early.told.find(backup + " is missing"), std::string::npos) << early.told;
  EXPECT_FALSE(fsys::exists(scripts_)) << "the member's desktop made the shared folders";
  if (fsys::exists(scripts_))
    EXPECT_EQ(status_of(scripts_).st_uid, 0u) << "the folder is the first member's";

  // Made as the service makes them, every member saves beside the others.
  std::error_code ignored;
  fsys::remove_all(scripts_, ignored);
  make_as_the_service(scripts_);
  make_as_the_service(backup);
  const struct {
    const char* user;
    const char* job;
  } members[] = {{"qrmember1", "M1Job"}, {"qrmember2", "M2Job"}};
  for (const auto& m : members) {
    SCOPED_TRACE(m.user);
    const member_save saved = save_job(m.user, m.job, std::string("<dataset>") + m.job);
    EXPECT_TRUE(saved.written) << saved.told;
    const struct stat st = status_of(backup + "/" + m.job + ".qkp");
    EXPECT_EQ(st.st_uid, uid(m.user));
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "a member's own file stays the member's";
  }
  // The folders are as the service made them, and nobody replaces another's job.
  EXPECT_EQ(status_of(backup).st_uid, 0u);
  EXPECT_EQ(status_of(backup).st_mode & 07777, 03770u);
  const member_save over = save_job("qrmember2", "M1Job", "<dataset>not mine");
  EXPECT_FALSE(over.written);
  EXPECT_EQ(qr::testing::read_file(backup + "/M1Job.qkp"), "<dataset>M1Job");
}

}  // namespace desktop_saves
#endif

}  // namespace
}  // namespace qr::host
