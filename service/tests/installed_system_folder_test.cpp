// The program folder's own places as the installed service makes them, tried by members:
// root's system-state staging folder "System" takes no member's link, the shared folders for
// job scripts are the group's (each member saves jobs there), and Data/ and logs/ are the
// service's alone.

#include <functional>

#include "service/tests/installed_layout_fixture.h"

namespace qr::host {
namespace {

// A test that stops the service leaves it running again, whatever it met.
class restart_on_exit {
 public:
  explicit restart_on_exit(std::function<void()> undo) : undo_(std::move(undo)) {}
  ~restart_on_exit() { undo_(); }

 private:
  std::function<void()> undo_;
};

TEST_F(InstalledLayout, AMembersSystemLinkKeepsTheServiceFromStartingAndIsNeverFollowed) {
  ASSERT_TRUE(engine_free());
  const std::string staging = home_ + "/System";
  // Made by the install (and each start) as root's, no member's to replace.
  struct stat st {};
  ASSERT_EQ(::lstat(staging.c_str(), &st), 0) << staging << " was not made";
  EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & 07777) == 0755)
      << std::oct << st.st_mode;
  EXPECT_NE(as("qrmember1", "touch " + staging + "/DR.MAP").status, 0);
  EXPECT_NE(as("qrmember1", "mv " + staging + " " + home_ + "/System.gone").status, 0);

  const std::string member_folder = work_ + "/member";
  fsys::create_directory(member_folder);
  ASSERT_EQ(::chown(member_folder.c_str(), uid("qrmember1"), users_gid()), 0);
  ::chmod(member_folder.c_str(), 0770);
  const std::string root_folder = work_ + "/root-only";
  fsys::create_directory(root_folder);
  ::chmod(root_folder.c_str(), 0700);
  std::ofstream(root_folder + "/precious") << "root's own";
  const restart_on_exit back([&] {
    std::error_code ignored;
    fsys::remove(staging, ignored);
    layout("restart " + state_);
  });

  for (const std::string& target : {root_folder, member_folder}) {
    SCOPED_TRACE(target);
    const std::vector<std::string> before = [&] {
      std::vector<std::string> names;
      for (const auto& e : fsys::directory_iterator(target)) names.push_back(e.path().string());
      return names;
    }();
    // Gone while the service is down (as an upgrade from a system that never made it), and
    // a member's link in its place before the next start: none may make it now, but one left
    // from before the program folder was root's alone stops the start all the same.
    fsys::remove_all(staging);
    EXPECT_NE(as("qrmember1", "ln -s " + target + " " + staging).status, 0);
    ASSERT_EQ(as("root", "ln -s " + target + " " + staging).status, 0);
    const command_result restarted = layout("restart " + state_);
    EXPECT_NE(restarted.status, 0) << restarted.output;
    EXPECT_NE(restarted.output.find(staging), std::string::npos) << restarted.output;
    std::vector<std::string> after;
    for (const auto& e : fsys::directory_iterator(target)) after.push_back(e.path().string());
    EXPECT_EQ(after, before);
    ASSERT_TRUE(fsys::is_symlink(staging));
    fsys::remove(staging);
  }
  EXPECT_EQ(qr::testing::read_file(root_folder + "/precious"), "root's own");

  // Removed, it is made anew by root, and the service starts.
  const command_result again = layout("restart " + state_);
  ASSERT_EQ(again.status, 0) << again.output;
  ASSERT_EQ(::lstat(staging.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == 0);
}

TEST_F(InstalledLayout, EveryMemberSavesJobsInTheScriptFoldersTheServiceMade) {
  for (const char* folder : {"scripts", "scripts/backup", "scripts/restore", "data"}) {
    struct stat st {};
    ASSERT_EQ(::lstat((home_ + "/" + folder).c_str(), &st), 0) << folder << " was not made";
    EXPECT_EQ(st.st_uid, 0u) << folder;
    EXPECT_EQ(st.st_gid, users_gid()) << folder;
    EXPECT_EQ(st.st_mode & 07777, 03770u) << folder;
  }
  // The first member's job, then the second's beside it: each keeps its own.
  const std::string first = home_ + "/scripts/backup/M1Job.qkp";
  const std::string second = home_ + "/scripts/backup/M2Job.qkp";
  const std::string script = backup_script(on_c(work_ + "/sets/M2Job.qk7"));
  write_as("qrmember1", first, script, "600");
  write_as("qrmember2", second, script, "600");
  struct stat st {};
  ASSERT_EQ(::lstat(second.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid("qrmember2"));
  EXPECT_NE(as("qrmember2", "rm -f " + first).status, 0);
  EXPECT_TRUE(fsys::exists(first));
  // The filter lists every job reads are root's: readable by all, written by none of them.
  for (const char* list : {"defafilt.txt", "incllist.txt"}) {
    const std::string path = home_ + "/" + list;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << list;
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & 07777) == 0644) << list;
    EXPECT_TRUE(reads("qrmember2", path)) << list;
    EXPECT_NE(as("qrmember1", "echo \"*\" >> " + path).status, 0) << list;
  }
  fsys::remove(first);
  fsys::remove(second);
}

// The catalogue and the logs are the service's: members read what it keeps there for every
// member, and make, remove or rename nothing.
TEST_F(InstalledLayout, NoMemberMakesRemovesOrRenamesAnythingInDataOrLogs) {
  for (const char* folder : {"Data", "logs"}) {
    SCOPED_TRACE(folder);
    struct stat st {};
    ASSERT_EQ(::lstat((home_ + "/" + folder).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, users_gid());
    EXPECT_EQ(st.st_mode & 07777, 02750u);
    const std::string file = home_ + "/" + folder + "/service-own.txt";
    EXPECT_NE(as("qrmember1", "touch " + file).status, 0);
    std::ofstream(file) << "the service's";
    ASSERT_EQ(::chown(file.c_str(), 0, users_gid()), 0);
    ::chmod(file.c_str(), 0640);
    EXPECT_EQ(as("qrmember2", "cat " + file).output, "the service's");
    EXPECT_NE(as("qrmember2", "rm -f " + file).status, 0);
    EXPECT_NE(as("qrmember2", "mv -f " + file + " " + file + ".taken").status, 0);
    EXPECT_EQ(qr::testing::read_file(file), "the service's");
    ::unlink(file.c_str());
  }
}

}  // namespace
}  // namespace qr::host
