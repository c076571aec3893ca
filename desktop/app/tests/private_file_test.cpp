#include "desktop/app/private_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "desktop/app/selection_list.h"
#include "desktop/app/tests/desktop_fixture.h"

namespace qr::desktop {
namespace {

class PrivateFileTest : public DesktopFixture {
 protected:
  // Nothing but the named files is left in the folder (no temporary file).
  void expect_only(const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(program_))
      found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, names);
  }
};

TEST_F(PrivateFileTest, WritesOwnerOnlyWhateverTheUmask) {
  const mode_t old = ::umask(0);
  const std::string path = program_ + "/job.qkp";
  EXPECT_EQ(write_private_file(path, "one"), write_result::written);
  EXPECT_EQ(mode_of(path), 0600u);
  write(path, "");
  ::chmod(path.c_str(), 0666);
  EXPECT_EQ(write_private_file(path, "two"), write_result::written);
  EXPECT_EQ(read(path), "two");
  EXPECT_EQ(mode_of(path), 0600u);
  ::umask(old);
  expect_only({"job.qkp"});
}

TEST_F(PrivateFileTest, PlantedLinkIsReplacedNotFollowed) {
  const std::string target = root_.path() + "/victim";
  write(target, "precious");
  const std::string path = program_ + "/job.ini";
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  EXPECT_EQ(write_private_file(path, "options"), write_result::written);
  EXPECT_EQ(read(target), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(read(path), "options");

  // Also a link to a file that does not exist yet: nothing is created at its target.
  const std::string dangling = program_ + "/job.sel";
  ASSERT_EQ(::symlink((root_.path() + "/new").c_str(), dangling.c_str()), 0);
  EXPECT_EQ(SaveSelectionList(program_ + "/job", {"Include\\Folder\\C:"}), write_result::written);
  EXPECT_FALSE(std::filesystem::exists(root_.path() + "/new"));
  EXPECT_EQ(read(dangling), "Include\\Folder\\C:\r\n");
}

TEST_F(PrivateFileTest, FolderAtTheNameIsRefused) {
  root_.make("c/prog/job.dev");
  EXPECT_EQ(write_private_file(program_ + "/job.dev", "x"), write_result::not_a_file);
  expect_only({"job.dev"});
}

TEST_F(PrivateFileTest, AnotherUsersFileIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  const std::string path = program_ + "/ann.qkp";
  write(path, "ann's job");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  const write_result r = write_private_file(path, "mine");
  EXPECT_EQ(r, write_result::foreign_owner);
  EXPECT_EQ(read(path), "ann's job");
  EXPECT_NE(write_failure_text(r, path).find("belongs to another user"), std::string::npos);
  expect_only({"ann.qkp"});

  // A link another user planted counts as theirs.
  const std::string link = program_ + "/link.qkp";
  ASSERT_EQ(::symlink("/etc/passwd", link.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  EXPECT_EQ(write_private_file(link, "mine"), write_result::foreign_owner);
}

TEST_F(PrivateFileTest, NewFileNeverReplacesAnything) {
  const std::string path = program_ + "/defafilt.txt";
  EXPECT_EQ(create_new_file(path, "a\r\n", 0644), write_result::written);
  EXPECT_EQ(mode_of(path), 0644u);
  EXPECT_EQ(create_new_file(path, "b\r\n", 0644), write_result::exists);
  EXPECT_EQ(read(path), "a\r\n");
  const std::string link = program_ + "/incllist.txt";
  ASSERT_EQ(::symlink((root_.path() + "/elsewhere").c_str(), link.c_str()), 0);
  EXPECT_EQ(create_new_file(link, "\r\n", 0644), write_result::exists);
  EXPECT_FALSE(std::filesystem::exists(root_.path() + "/elsewhere"));
}

TEST_F(PrivateFileTest, SelectionListKeepsLongLinesWhole) {
  const std::vector<std::string> lines = {
      "Include\\Folder\\C:\\" + std::string(700, 'p') + "\\deep",
      "Exclude\\File\\C:\\tmp\\a=b.txt",
      "",
      "Include\\File\\C:\\last",
  };
  const std::string job = program_ + "/job.qkp";
  ASSERT_EQ(SaveSelectionList(job, lines), write_result::written);
  EXPECT_EQ(mode_of(job + ".sel"), 0600u);
  std::vector<std::string> back = {"old"};
  EXPECT_EQ(LoadSelectionList(job, back), 0);
  EXPECT_EQ(back, lines);
  write(job + ".sel", "Include\\File\\x\nExclude\\File\\y");
  EXPECT_EQ(LoadSelectionList(job, back), 0);
  EXPECT_EQ(back, (std::vector<std::string>{"Include\\File\\x", "Exclude\\File\\y"}));
  EXPECT_EQ(LoadSelectionList(program_ + "/none.qkp", back), -1);
  EXPECT_EQ(back.size(), 2u);
}

}  // namespace
}  // namespace qr::desktop
