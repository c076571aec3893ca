// Whether a program runs on the installed system: its program folder decides (root's, with the
// users' group), never the groups the machine has, nor the folder's modes.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry/tests/temp_folder.h"
#include "platform/security/groups.h"
#include "platform/security/installed_system.h"

namespace qr::sec {
namespace {

// A group of the machine's other than root's, to stand for the users' group.
std::string some_group(gid_t& gid) {
  ::setgrent();
  std::string name;
  while (const group* g = ::getgrent()) {
    if (g->gr_gid != 0) {
      name = g->gr_name;
      gid = g->gr_gid;
      break;
    }
  }
  ::endgrent();
  return name;
}

TEST(InstalledSystem, TheProgramFoldersOwnerAndGroupDecideNotItsModes) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving folders to root and a group needs root";
  gid_t users = 0;
  const std::string users_name = some_group(users);
  ASSERT_FALSE(users_name.empty());
  qr::testing::temp_folder root;
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool folder;
    bool installed;
  } cases[] = {
      {"root's and the group's, 3770", 0, users, 03770, true, true},
      {"root's and the group's, 0755", 0, users, 0755, true, true},
      {"root's and the group's, 0700", 0, users, 0700, true, true},
      {"root's and root's group", 0, 0, 03770, true, false},
      {"a user's, with the group", 65534, users, 03770, true, false},
      {"a file of root's and the group's", 0, users, 0644, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = root.path() + "/" + c.what;
    if (c.folder)
      std::filesystem::create_directory(path);
    else
      std::ofstream(path) << "x";
    ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    EXPECT_EQ(installed_system(path, users_name.c_str()), c.installed);
    // The same folder reached through a link is the same folder.
    const std::string link = path + " (link)";
    std::filesystem::create_symlink(path, link);
    EXPECT_EQ(installed_system(link, users_name.c_str()), c.installed);
    // Without the group in the machine's database nothing is installed.
    EXPECT_FALSE(installed_system(path, "qr-no-such-group"));
  }
  EXPECT_FALSE(installed_system(root.path() + "/missing", users_name.c_str()));
  EXPECT_FALSE(installed_system("", users_name.c_str()));
}

// A program folder of the test's own (as every test and development build has) is not the
// installed system's, also where the machine has the users' group (the system installed, or
// the CI step that adds the group); on such a machine, one given to root and the group is.
TEST(InstalledSystem, AFolderOfItsOwnIsNotInstalledWhateverGroupsTheMachineHas) {
  qr::testing::temp_folder home;
  EXPECT_FALSE(installed_system(home.path()));
  ::setenv("QR_HOME", home.path().c_str(), 1);
  EXPECT_FALSE(installed_system());
  uint32_t users = 0;
  if (::geteuid() == 0 && group_id(users_group, users)) {
    ASSERT_EQ(::chown(home.path().c_str(), 0, users), 0);
    EXPECT_TRUE(installed_system(home.path()));
    EXPECT_TRUE(installed_system());
  }
  ::unsetenv("QR_HOME");
}

}  // namespace
}  // namespace qr::sec
