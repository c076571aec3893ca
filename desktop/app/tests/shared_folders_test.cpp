// The shared folders of the program folder: used as the service made them, never made by a
// member's desktop on an installed system, made as needed only where nothing is installed.
#include "desktop/app/shared_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "desktop/app/tests/desktop_fixture.h"
#include "platform/security/groups.h"

namespace qr::desktop {
namespace {

class SharedFolders : public DesktopFixture {};

constexpr shared_folder all[] = {shared_folder::scripts, shared_folder::backup_scripts,
                                 shared_folder::restore_scripts, shared_folder::data};

TEST_F(SharedFolders, EachFolderHasOnePlace) {
  EXPECT_EQ(shared_folder_path(program_ + "/", shared_folder::backup_scripts),
            program_ + "/scripts/backup");
  EXPECT_EQ(shared_folder_path(program_, shared_folder::restore_scripts),
            program_ + "/scripts/restore");
  EXPECT_EQ(shared_folder_path(program_, shared_folder::scripts), program_ + "/scripts");
  EXPECT_EQ(shared_folder_path(program_, shared_folder::data), program_ + "/data");
}

TEST_F(SharedFolders, InstalledSystemUsesTheServicesFoldersAndNeverMakesOne) {
  for (shared_folder f : all) {
    const std::string path = shared_folder_path(program_, f);
    SCOPED_TRACE(path);
    // Missing: said, naming it, and not made.
    const std::string told = prepare_shared_folder(program_, f, true);
    EXPECT_NE(told.find(path + " is missing"), std::string::npos) << told;
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // As the service makes them: taken as they are, their mode unchanged.
  for (shared_folder f : all) {
    const std::string path = shared_folder_path(program_, f);
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(path.c_str(), 03770), 0);
    EXPECT_EQ(prepare_shared_folder(program_, f, true), "");
    EXPECT_EQ(mode_of(path), 03770u);
  }
}

TEST_F(SharedFolders, SomethingElseAtTheNameIsRefused) {
  const std::string path = shared_folder_path(program_, shared_folder::data);
  ASSERT_EQ(::symlink(drive_.c_str(), path.c_str()), 0);
  for (bool installed : {true, false}) {
    const std::string told = prepare_shared_folder(program_, shared_folder::data, installed);
    EXPECT_NE(told.find(path + " is not a folder"), std::string::npos) << told;
  }
}

TEST_F(SharedFolders, WithoutAnInstalledSystemAMissingFolderIsMade) {
  for (shared_folder f : all) {
    EXPECT_EQ(prepare_shared_folder(program_, f, false), "");
    EXPECT_TRUE(std::filesystem::is_directory(shared_folder_path(program_, f)));
  }
}

// Unless told, the program folder decides: the test's own (a development build's) is no
// installed system whatever groups the machine has, so a missing folder is made; given to
// root and the users' group, where the machine has it, it is the installed system's.
TEST_F(SharedFolders, TheProgramFolderDecidesWhetherTheSystemIsInstalled) {
  for (shared_folder f : all) {
    EXPECT_EQ(prepare_shared_folder(program_, f), "");
    EXPECT_TRUE(std::filesystem::is_directory(shared_folder_path(program_, f)));
  }
  EXPECT_EQ(prepare_shared_folder_at(program_ + "/scripts/other"), "");
  EXPECT_TRUE(std::filesystem::is_directory(program_ + "/scripts/other"));
  uint32_t users = 0;
  if (::geteuid() != 0 || !sec::group_id(sec::users_group, users)) return;
  std::filesystem::remove_all(shared_folder_path(program_, shared_folder::data));
  ASSERT_EQ(::chown(program_.c_str(), 0, users), 0);
  EXPECT_NE(prepare_shared_folder(program_, shared_folder::data).find(" is missing"),
            std::string::npos);
  EXPECT_NE(prepare_shared_folder_at(program_ + "/scripts/another").find(" is missing"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(shared_folder_path(program_, shared_folder::data)));
}

}  // namespace
}  // namespace qr::desktop
