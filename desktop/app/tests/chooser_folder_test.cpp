#include "desktop/app/chooser_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/registry/tests/temp_folder.h"

namespace qr::desktop {
namespace {

// Sets $HOME for one test and puts back what was there.
class home_setting {
 public:
  home_setting() {
    if (const char* before = std::getenv("HOME")) saved_ = before;
  }
  ~home_setting() {
    if (saved_) ::setenv("HOME", saved_->c_str(), 1);
    else ::unsetenv("HOME");
  }
  void set(const std::string& home) { ::setenv("HOME", home.c_str(), 1); }

 private:
  std::optional<std::string> saved_;
};

// A file chooser opens in the user's home; the program folder only stands in when the home
// is no folder.
TEST(ChooserFolder, TheUsersHomeAndTheFallbackWhenThereIsNone) {
  qr::testing::temp_folder root;
  const std::string home = root.make("home"), program = root.make("program");
  home_setting setting;
  const struct {
    std::string home, expected;
  } cases[] = {{home, home}, {root.path() + "/gone", program}};
  for (const auto& c : cases) {
    setting.set(c.home);
    EXPECT_EQ(chooser_folder(program), c.expected) << c.home;
  }
}

// A job chooser opens in the jobs' shared folder, and before it exists in the user's home:
// never in the program folder, whose insides are the service's.
TEST(ChooserFolder, AJobChooserOpensInItsJobsFolderElseTheHomeNeverTheProgramFolder) {
  qr::testing::temp_folder root;
  const std::string home = root.make("home"), installed = root.make("installed"),
                    fresh = root.make("fresh"), gone = root.path() + "/gone";
  root.make("installed/scripts/backup");
  root.make("installed/scripts/restore");
  root.make("fresh/data");
  home_setting setting;
  const struct {
    std::string program, home;
    shared_folder folder;
    std::string expected;
  } cases[] = {
      {installed, home, shared_folder::backup_scripts, installed + "/scripts/backup"},
      {installed + "/", home, shared_folder::restore_scripts, installed + "/scripts/restore"},
      {fresh, home, shared_folder::backup_scripts, home},
      {fresh, home, shared_folder::restore_scripts, home},
      {fresh, gone, shared_folder::backup_scripts, "/"},
  };
  for (const auto& c : cases) {
    setting.set(c.home);
    EXPECT_EQ(job_chooser_folder(c.program, c.folder), c.expected) << c.program << " " << c.home;
  }
}

}  // namespace
}  // namespace qr::desktop
