// The shared program folder's group and modes, with a group of the test's own: made and
// repaired by root, refused clearly without the group, and closed to a non-member.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry/tests/temp_folder.h"
#include "platform/service/shared_folder.h"

namespace qr::service {
namespace {

// A group that surely exists, to stand for the users' group: root's primary group.
std::string existing_group() {
  const group* g = ::getgrgid(0);
  return g ? g->gr_name : "root";
}

mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(SharedFolder, IsMadeWithItsGroupAndModesAndRepaired) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving folders to root needs root";
  qr::testing::temp_folder root;
  const std::filesystem::path home = std::filesystem::path(root.path()) / "quorkeeper";
  std::string message;
  ASSERT_TRUE(prepare_shared_folder(home, existing_group(), message)) << message;
  EXPECT_EQ(mode_of(home), 03770u);
  EXPECT_EQ(mode_of(home / "Data"), 02770u);
  EXPECT_EQ(mode_of(home / "logs"), 02770u);
  // Modes changed since are put right again.
  ::chmod((home / "Data").c_str(), 0777);
  ASSERT_TRUE(prepare_shared_folder(home, existing_group(), message)) << message;
  EXPECT_EQ(mode_of(home / "Data"), 02770u);
}

TEST(SharedFolder, AMissingGroupOrALinkInPlaceIsRefusedByName) {
  qr::testing::temp_folder root;
  const std::filesystem::path home = std::filesystem::path(root.path()) / "quorkeeper";
  std::string message;
  EXPECT_FALSE(prepare_shared_folder(home, "qr-no-such-group", message));
  EXPECT_NE(message.find("\"qr-no-such-group\""), std::string::npos) << message;
  if (::geteuid() != 0) return;
  // A link where a folder belongs is never followed.
  std::filesystem::create_directories(home);
  const std::string outside = root.make("outside");
  std::filesystem::create_directory_symlink(outside, home / "Data");
  EXPECT_FALSE(prepare_shared_folder(home, existing_group(), message));
  EXPECT_NE(mode_of(outside), 02770u);
}

TEST(SharedFolder, ANonMemberIsToldWhichGroupItNeeds) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const pid_t child = ::fork();
  if (child == 0) {
    // uid 65534 in no group but its own.
    const gid_t none[] = {65534};
    if (::setgroups(1, none) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const std::string problem = shared_folder_access_problem("/x", existing_group());
    ::_exit(problem.find("\"" + existing_group() + "\"") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Root reaches it.
  EXPECT_EQ(shared_folder_access_problem("/x", existing_group()), "");
}

}  // namespace
}  // namespace qr::service
