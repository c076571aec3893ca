// The service opens the devices: a member's tape job uses a drive only root may open, as every
// real /dev/sg* node is, and what members or other users do in or to a drive's folder changes
// nothing of root's and holds no device list.

#include <sys/file.h>

#include "devices/device_list.h"
#include "engine/engine_codes.h"
#include "service/tests/installed_layout_fixture.h"

namespace qr::host {
namespace {

constexpr char tape_device[] =
    R"(<writedevice>tape://Weekly\Nightly</writedevice>)"
    R"(<devinfo devname="Local/QUORLITH[00.03.00]" type="Tape" append="N" autoformat="Y"/>)";

class InstalledDevices : public InstalledLayout {
 protected:
  void SetUp() override {
    InstalledLayout::SetUp();
    if (IsSkipped()) return;
    add_tape_drive();
    drive_ = work_ + "/tape";
    std::ofstream(drive_ + "/medium.tap").flush();  // a blank tape in the drive
    // A file of root's that no member may read or write, for members' links to point at.
    fsys::create_directories(work_ + "/root-only");
    ::chmod((work_ + "/root-only").c_str(), 0700);
    victim_ = work_ + "/root-only/victim.txt";
    std::ofstream(victim_) << victim_text;
    ::chmod(victim_.c_str(), 0600);
  }

  // The tape drives a rebuilt GetDevices lists to `user`; -1 without an answer in the call's
  // reply time.
  int tapes_listed_to(const std::string& user) {
    const std::string record = devices_rebuilt(user);
    if (record.size() != sizeof(_QR_DEVICES)) return -1;
    _QR_DEVICES devices{};
    std::memcpy(&devices, record.data(), sizeof devices);
    int tapes = 0;
    for (int i = 0; i < devices.numdevices && i < engine::device_command_entry; ++i)
      tapes += devices.devtype[i] == dev::devtype_tape ? 1 : 0;
    return tapes;
  }
  // `user`'s job of `script`, waited for; its status as `user` asks it.
  _QR_JOBSTATUS job_of(const std::string& user, const std::string& key, const std::string& script,
                       const char* activity) {
    _QR_JOBSTATUS status{};
    const handed_job job = hand_over(user, key, script, activity);
    EXPECT_TRUE(job.started) << job.output;
    EXPECT_TRUE(engine_free());
    const std::string data = reply_record_bytes(call("JobGetStatus", record_text(status), user));
    EXPECT_EQ(data.size(), sizeof status);
    if (data.size() == sizeof status) std::memcpy(&status, data.data(), sizeof status);
    return status;
  }
  std::string tape_script(const char* operation, const std::string& rest) {
    return std::string("<?xml version=\"1.0\"?>\r\n<dataset><bkpscript operation=\"") + operation +
           "\" name=\"Weekly\"/>" + tape_device + "<inclusions><path><s>" + on_c(work_) +
           "<s checked=\"1\">src</s></s></path></inclusions>" + rest + "</dataset>\r\n";
  }
  void expect_victim_untouched() {
    EXPECT_EQ(qr::testing::read_file(victim_), victim_text);
    struct stat st {};
    ASSERT_EQ(::lstat(victim_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
  }

  static constexpr const char* victim_text = "root's own text\n";
  std::string drive_, victim_;
};

// The drive's folder is root's 0700, as a real drive's node is root's alone: a member's tape
// backup and its restore complete, and the drive's state stays the service's.
TEST_F(InstalledDevices, AMembersTapeBackupAndRestoreCompleteOnADriveOnlyRootMayOpen) {
  ASSERT_EQ(::chmod(drive_.c_str(), 0700), 0);
  EXPECT_FALSE(makes("qrmember1", drive_ + "/probe")) << "the member reached the drive's folder";
  ASSERT_EQ(tapes_listed_to("qrmember1"), 1);

  const _QR_JOBSTATUS backup = job_of("qrmember1", "6a3c0001", tape_script("backup", ""), "backup");
  ASSERT_EQ(backup.jobComplete, engine::outcome_completed) << backup.status;
  EXPECT_GT(fsys::file_size(drive_ + "/medium.tap"), 3000u) << "nothing went on the tape";

  const std::string restored = work_ + "/restored";
  fsys::create_directories(restored);
  ASSERT_EQ(::chown(restored.c_str(), uid("qrmember1"), users_gid()), 0);
  const _QR_JOBSTATUS restore = job_of(
      "qrmember1", "6a3c0002",
      tape_script("restore", "<restore exist_action=\"always\"/><altpath>" + on_c(restored) +
                                 "</altpath>"),
      "restore");
  ASSERT_EQ(restore.jobComplete, engine::outcome_completed) << restore.status;
  std::string found;
  for (const auto& entry : fsys::recursive_directory_iterator(restored))
    if (entry.path().filename() == "a.txt") found = entry.path().string();
  ASSERT_FALSE(found.empty()) << "the restore put no a.txt below " << restored;
  EXPECT_EQ(qr::testing::read_file(found), std::string(3000, 'a'));
  struct stat st {};
  ASSERT_EQ(::lstat(found.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid("qrmember1")) << "the restore wrote the member's data as another";

  for (const char* name : {"state.txt", "lock"}) {
    ASSERT_EQ(::lstat((drive_ + "/" + name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_uid, 0u) << name << " was written by the member's job";
  }
}

// The tape holds the sets of every user whose job wrote to it: it is root's alone (0600) in a
// drive folder anyone may enter, so neither another member nor the outsider reads a member's
// backup from it. Before, the tape kept the mode it was made with (0644) and anyone read it.
TEST_F(InstalledDevices, NoOtherUserReadsAMembersSetFromTheTape) {
  ASSERT_EQ(::chmod(drive_.c_str(), 0755), 0);
  const _QR_JOBSTATUS backup = job_of("qrmember1", "6a3c0101", tape_script("backup", ""), "backup");
  ASSERT_EQ(backup.jobComplete, engine::outcome_completed) << backup.status;
  const std::string tape = drive_ + "/medium.tap";
  for (const char* other : {"qrmember2", "qroutsider"})
    EXPECT_NE(as(other, "head -c 16 " + tape).status, 0) << other << " read the tape";
  struct stat st {};
  ASSERT_EQ(::stat(tape.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, 0u);
}

// Links at the names root writes in a drive's folder: where the folder is root's, members
// cannot make them; where members may write it, the folder is refused and nothing is followed.
TEST_F(InstalledDevices, AMembersLinksInADrivesFolderChangeNothingOfRoots) {
  const char* names[] = {"lock", "state.txt.new", "state.txt"};
  for (const char* name : names)
    EXPECT_NE(as("qrmember1", "ln -sf " + victim_ + " " + drive_ + "/" + name).status, 0) << name;

  ASSERT_EQ(::chmod(drive_.c_str(), 0777), 0);
  for (const char* name : names) {
    ::unlink((drive_ + "/" + name).c_str());
    const command_result r = as("qrmember1", "ln -s " + victim_ + " " + drive_ + "/" + name);
    ASSERT_EQ(r.status, 0) << r.output;
  }
  EXPECT_EQ(tapes_listed_to("qrmember1"), 0) << "a folder members may write was used";
  const _QR_JOBSTATUS backup = job_of("qrmember1", "6a3c0101", tape_script("backup", ""), "backup");
  EXPECT_NE(backup.jobComplete, engine::outcome_completed) << backup.status;
  expect_victim_untouched();
  for (const char* name : names)
    EXPECT_TRUE(fsys::is_symlink(drive_ + "/" + name)) << name << " was replaced by root";
  EXPECT_NE(qr::testing::read_file(state_ + "/qrhost.log")
                .find("The emulated device's folder " + drive_ + " may be written by others"),
            std::string::npos)
      << qr::testing::read_file(state_ + "/qrhost.log");
}

// A member and a user outside the group hold read locks (fcntl and flock) on every file of the
// drive's folder they can open while others list the devices: each list is answered.
TEST_F(InstalledDevices, ReadLocksOnADrivesFolderHoldNoDeviceList) {
  ASSERT_EQ(tapes_listed_to("root"), 1);  // the drive's lock and state are there now
  struct holder {
    const char* user;
    gid_t gid;
  };
  for (const holder& h : {holder{"qrmember1", users_gid()}, holder{"qroutsider", 65534}}) {
    SCOPED_TRACE(h.user);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const std::string folder = drive_;
    const pid_t child = child_in_layout(env_["QR_INSTALLED_NAMESPACE"], uid(h.user), h.gid, [&] {
      int locked = 0;
      for (const auto& entry : fsys::directory_iterator(folder)) {
        const int a = ::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int b = ::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (a < 0 || b < 0) continue;
        struct flock fl {};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        if (::fcntl(a, F_SETLK, &fl) == 0 && ::flock(b, LOCK_SH | LOCK_NB) == 0) ++locked;
      }
      (void)!::write(fds[1], &locked, sizeof locked);
      for (;;) ::pause();
    });
    ::close(fds[1]);
    int locked = -1;
    ASSERT_EQ(::read(fds[0], &locked, sizeof locked), ssize_t(sizeof locked));
    ::close(fds[0]);
    EXPECT_GE(locked, 1) << "the user could lock nothing: the attack did not run";
    EXPECT_EQ(tapes_listed_to("qrmember2"), 1) << "a device list was held";
    EXPECT_EQ(tapes_listed_to("qradmin"), 1) << "a later list waits behind the first";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
}

}  // namespace
}  // namespace qr::host
