// The program folder the service and the desktop programs share, by its three rules.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/fs/special_folders.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::fs {
namespace {

TEST(ProgramFolder, HomeThenInstalledFolderThenTheProgramsOwnFolder) {
  qr::testing::temp_folder root;
  const std::string installed = root.make("var-lib-quorkeeper");
  const std::string absent = root.path() + "/not-installed";
  const std::string not_a_folder = root.path() + "/a-file";
  std::ofstream(not_a_folder) << "x";
  const std::string program = "/usr/bin/quorkeeper";
  struct row {
    const char* home;
    std::string installed;
    std::string expected;
  };
  const row rows[] = {
      {"/srv/qr/", installed, "/srv/qr"},           // QR_HOME wins, trailing slash dropped
      {nullptr, installed, installed},              // an installed system
      {"", installed, installed},                   // an empty QR_HOME counts as unset
      {"relative/home", installed, installed},      // so does a relative one
      {nullptr, absent, "/usr/bin"},                // a development build
      {nullptr, not_a_folder, "/usr/bin"},          // a file of that name is no installation
      {nullptr, installed + "/", installed},
  };
  for (const row& r : rows)
    EXPECT_EQ(program_folder_from(r.home, r.installed, program), r.expected)
        << (r.home ? r.home : "(unset)") << " " << r.installed;
  EXPECT_EQ(program_folder_from(nullptr, absent, "/quorkeeper"), "/");
}

}  // namespace
}  // namespace qr::fs
