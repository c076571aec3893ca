// What a member or any local user can open holds up nobody: read locks (record locks of both
// kinds and flock) on every file of the program folder and of the service's objects that a
// member or an outsider can open leave every job, device list, schedule change and other
// caller answered; and the job state another member can read holds none of a member's job's
// texts, during or after it.

#include <sys/file.h>

#include "service/tests/installed_layout_fixture.h"

namespace qr::host {
namespace {

// A process of `u` in the layout that opens every regular file below `roots` it can, holds a
// read lock of each kind on it, and keeps them until the holder goes.
class lock_holder {
 public:
  lock_holder(const std::string& ns, uid_t u, gid_t g, const std::vector<std::string>& roots) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    read_ = fds[0];
    const int told = fds[1];
    child_ = child_in_layout(ns, u, g, [&] {
      int32_t held = 0;
      for (const std::string& root : roots) {
        std::error_code ec;
        auto it = fsys::recursive_directory_iterator(
            root, fsys::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fsys::recursive_directory_iterator(); it.increment(ec))
          if (hold(it->path().string())) ++held;
      }
      (void)!::write(told, &held, sizeof held);
      for (;;) ::pause();
    });
    ::close(told);
  }
  ~lock_holder() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (read_ >= 0) ::close(read_);
  }
  // How many files the holder holds locks on, once it holds them all; -1 when it died.
  int32_t held() {
    int32_t count = -1;
    return ::read(read_, &count, sizeof count) == sizeof count ? count : -1;
  }

 private:
  // Opens the file three times (never waiting, never through a link) and takes an open file
  // description's read lock, a process's read lock and a shared flock; whether any was had.
  static bool hold(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto open_it = [&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW); };
    struct flock whole {};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    const int a = open_it(), b = open_it(), c = open_it();
    bool any = a >= 0 && ::fcntl(a, F_OFD_SETLK, &whole) == 0;
    any = (b >= 0 && ::fcntl(b, F_SETLK, &whole) == 0) || any;
    any = (c >= 0 && ::flock(c, LOCK_SH | LOCK_NB) == 0) || any;
    return any;  // the descriptors stay open with their locks
  }

  pid_t child_ = -1;
  int read_ = -1;
};

class InstalledHolds : public InstalledLayout {
 protected:
  // The job's status record as `user` asks for it: empty when no answer came.
  std::string status_answer(const std::string& user) {
    _QR_STATUS status{};
    return reply_record_bytes(call("GetStatus", record_text(status), user));
  }
  // The mapped job state's bytes as `user` reads them from the service's folder.
  std::string job_state_as(const std::string& user) {
    std::string file;
    std::error_code ec;
    for (const auto& entry : fsys::directory_iterator(env_["QR_SERVICE_OBJECTS"], ec))
      if (entry.path().filename().string().ends_with("QrKernelJobState")) file = entry.path();
    return file.empty() ? "" : as(user, "od -An -c -v " + file + " | tr -d \" \\n\"").output;
  }
  // A backup script of `user`'s that mails its log, with texts of its own everywhere.
  std::string mailing_script(const std::string& set, const std::string& tag) {
    std::string script = backup_script(set);
    const std::string mail =
        "<mailinfo email=\"Y\" send_name=\"" + tag + "-sender\" from=\"" + tag +
        "@example.test\" to=\"" + tag + "-to@example.test\" smtp_host=\"127.0.0.1:1\" "
        "smtp_auth=\"1\" usernm=\"" + tag + "-user\" passwd=\"" + tag + "-pw\" send_subject=\"" +
        tag + "-subject\"/>";
    script.insert(script.find("</dataset>"), mail);
    return script;
  }
};

TEST_F(InstalledHolds, ReadLocksOfAMemberAndAnOutsiderOnEveryFileTheyCanOpenHoldUpNobody) {
  // The catalogue's tables exist: a first job made them.
  run_backup("5e1c0001", "qrmember1");
  const std::string script = home_ + "/scripts/backup/held.qkp";
  write_as("qrmember2", script, backup_script(on_c(work_ + "/sets/held.qk7")), "600");

  const std::vector<std::string> roots{home_, env_["QR_SERVICE_OBJECTS"]};
  lock_holder member(env_["QR_INSTALLED_NAMESPACE"], uid("qrmember1"), users_gid(), roots);
  lock_holder outsider(env_["QR_INSTALLED_NAMESPACE"], uid("qroutsider"), 65534, roots);
  ASSERT_GT(member.held(), 0);
  ASSERT_GE(outsider.held(), 0);

  // Every call is bounded by its reply time, each wait for a job's end by two minutes: before
  // the mend the second job waited in the catalogue's lock for as long as the member held it.
  for (const std::string user : {"qrmember2", "qrmember1"}) {
    const handed_job job =
        hand_over(user, "", backup_script(on_c(work_ + "/sets/" + user + ".qk7")));
    EXPECT_TRUE(job.started) << user << ": " << job.output;
    EXPECT_TRUE(engine_free()) << user << "'s job is held";
  }
  const command_result scheduled = register_schedule("5e1c0002", "held", script, "qrmember2", false);
  EXPECT_EQ(scheduled.status, 0) << scheduled.output;
  EXPECT_EQ(devices_rebuilt("qrmember2").size(), sizeof(_QR_DEVICES));
  EXPECT_EQ(status_answer("qradmin").size(), sizeof(_QR_STATUS));
  EXPECT_EQ(register_schedule("5e1c0002", "held", script, "qrmember2", false, 2).status, 0);
}

TEST_F(InstalledHolds, AnotherMemberReadsNoneOfAMembersJobTextsInTheJobState) {
  std::ofstream(work_ + "/src/firstmember-private.txt") << "private\n";
  ::chmod((work_ + "/src/firstmember-private.txt").c_str(), 0644);
  const handed_job job = hand_over(
      "qrmember1", "5e1c0100", mailing_script(on_c(work_ + "/sets/firstmember.qk7"), "firstmember"));
  ASSERT_TRUE(job.started) << job.output;
  // While it runs and after it ended, the other member sees no text of it.
  const std::string during = job_state_as("qrmember2");
  ASSERT_TRUE(engine_free());
  const std::string after = job_state_as("qrmember2");
  ASSERT_FALSE(after.empty());
  for (const std::string& seen : {during, after}) {
    EXPECT_EQ(seen.find("firstmember"), std::string::npos) << seen.substr(0, 2000);
    EXPECT_EQ(seen.find(job.key), std::string::npos);
  }
  // The owner still reads her job's mail settings through the bus (without the password).
  _QR_EMAIL_INFO mail{};
  std::string bytes = reply_record_bytes(call("JobGetEmail", record_text(mail), "qrmember1"));
  ASSERT_EQ(bytes.size(), sizeof mail);
  EXPECT_NE(bytes.find("firstmember-user"), std::string::npos);
  EXPECT_EQ(bytes.find("firstmember-pw"), std::string::npos);

  // The next job, another member's without mail, starts with none of the first one's.
  const handed_job next =
      hand_over("qrmember2", "", backup_script(on_c(work_ + "/sets/second.qk7")));
  ASSERT_TRUE(next.started) << next.output;
  ASSERT_TRUE(engine_free());
  bytes = reply_record_bytes(call("JobGetEmail", record_text(mail), "qrmember2"));
  ASSERT_EQ(bytes.size(), sizeof mail);
  EXPECT_EQ(bytes.find("firstmember"), std::string::npos);
}

}  // namespace
}  // namespace qr::host
