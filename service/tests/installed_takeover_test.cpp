// What members wrote in the service's folders before the service took them over: a table of a
// member's becomes a new file of root's with the same rows, so that no descriptor she opened
// before writes what is now root's; her files and folders at names the service never makes
// stay hers, as private as they were; and a name with the service's set-aside suffix is the
// service's only when root's.

#include "service/tests/installed_layout_fixture.h"

namespace qr::host {
namespace {

class InstalledTakeover : public InstalledLayout {
 protected:
  void TearDown() override {
    std::error_code ignored;
    for (const std::string& path : made_) fsys::remove_all(path, ignored);
    InstalledLayout::TearDown();
  }
  // A file of the first member's at `path` as her older install left it.
  void members_file(const std::string& path, const std::string& text, mode_t mode) {
    made_.push_back(path);
    std::ofstream(path) << text;
    ASSERT_EQ(::chown(path.c_str(), uid("qrmember1"), users_gid()), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  struct stat status_of(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
  }
  std::vector<std::string> made_;
};

TEST_F(InstalledTakeover, AMembersTableIsCopiedAndHerOwnFilesStayHersAndPrivate) {
  ASSERT_TRUE(engine_free());
  const std::string data = home_ + "/Data";
  // Her job's folder with its file index, as her older install left them: hers, the group's
  // to write.
  ASSERT_EQ(run_backup("6a3c2f00", "qrmember1"), "6a3c2f00");
  const std::string folder = data + "/6a3c2f00";
  const std::string table = folder + "/BKPFILES.DBF";
  for (const std::string& command :
       {"chown -R " + std::to_string(uid("qrmember1")) + " " + folder, "chmod 2770 " + folder,
        "chmod 660 " + table, "setfacl -b " + folder + " " + table})
    ASSERT_EQ(run(command).status, 0) << command;
  const std::string rows = qr::testing::read_file(table);
  ASSERT_FALSE(rows.empty());
  // The descriptor she opened on her table before the restart.
  const int earlier = ::open(table.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(earlier, 0);
  const ino_t old_inode = status_of(table).st_ino;
  // Her own files in each of the service's folders, whatever their names end in, and a folder
  // of hers that names itself set aside.
  const std::string hers = data + "/kept.set-aside";
  made_.push_back(hers);
  ASSERT_EQ(::mkdir(hers.c_str(), 0700), 0);
  ASSERT_EQ(::chown(hers.c_str(), uid("qrmember1"), users_gid()), 0);
  ASSERT_EQ(::chmod(hers.c_str(), 0700), 0);
  const std::vector<std::string> private_files = {
      data + "/alice-notes.txt",       data + "/notes.bin",      data + "/notes.dbf",
      home_ + "/logs/alice-notes.txt", home_ + "/logs/notes.bin", home_ + "/Buffered/notes.txt",
      hers + "/notes.txt"};
  for (const std::string& path : private_files) {
    members_file(path, "the first member's own", 0600);
    made_.push_back(path + ".set-aside");
  }
  made_.push_back(hers + ".set-aside");
  ASSERT_EQ(layout("restart " + state_).status, 0);

  const struct stat taken = status_of(table);
  EXPECT_EQ(taken.st_uid, 0u);
  EXPECT_EQ(taken.st_mode & 07777, 0640u);
  EXPECT_NE(taken.st_ino, old_inode);
  EXPECT_EQ(qr::testing::read_file(table), rows);
  EXPECT_EQ(::write(earlier, " and hers", 9), 9);
  ::close(earlier);
  EXPECT_EQ(qr::testing::read_file(table), rows);

  for (const std::string& path : private_files) {
    SCOPED_TRACE(path);
    const struct stat kept = status_of(path);
    EXPECT_TRUE(S_ISREG(kept.st_mode));
    EXPECT_EQ(kept.st_uid, uid("qrmember1"));
    EXPECT_EQ(kept.st_mode & 07777, 0600u);
    EXPECT_FALSE(fsys::exists(path + ".set-aside"));
    EXPECT_EQ(as("qrmember1", "cat " + path).output, "the first member's own");
    EXPECT_FALSE(reads("qrmember2", path));
  }
  const struct stat kept = status_of(hers);
  EXPECT_TRUE(S_ISDIR(kept.st_mode));
  EXPECT_EQ(kept.st_uid, uid("qrmember1"));
  EXPECT_EQ(kept.st_mode & 07777, 0700u);
  EXPECT_FALSE(fsys::exists(hers + ".set-aside"));
}

// A job folder goes to the job's user as the service recorded it, not to whoever made it.
TEST_F(InstalledTakeover, AJobFolderGoesToItsJobsUser) {
  ASSERT_TRUE(engine_free());
  ASSERT_EQ(run_backup("6a3c1300", "qrmember1"), "6a3c1300");
  const std::string folder = home_ + "/Data/6a3c1300";
  // As another member's older install left it: hers, the group's to write.
  const std::string other = std::to_string(uid("qrmember2"));
  for (const std::string& command : {"chown -R " + other + " " + folder, "chmod 2770 " + folder,
                                     "setfacl -b " + folder})
    ASSERT_EQ(run(command).status, 0) << command;
  ASSERT_EQ(layout("restart " + state_).status, 0);
  EXPECT_EQ(status_of(folder).st_uid, 0u);
  const std::string acl = run("getfacl -pn --omit-header " + folder).output;
  EXPECT_NE(acl.find("user:" + std::to_string(uid("qrmember1")) + ":r-x"), std::string::npos)
      << acl;
  EXPECT_EQ(acl.find("user:" + other + ":"), std::string::npos) << acl;
  EXPECT_NE(as("qrmember2", "ls " + folder).status, 0);
  EXPECT_EQ(as("qrmember1", "ls " + folder).status, 0);
}

}  // namespace
}  // namespace qr::host
