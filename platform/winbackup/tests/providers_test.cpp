// The emulated providers: absent without their folder, their state read from it, and the
// failures the faults file injects.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/registry/tests/temp_folder.h"
#include "platform/winbackup/computer_name.h"
#include "platform/winbackup/installed_services.h"
#include "platform/winbackup/protected_file_list.h"
#include "platform/winbackup/provider_root.h"
#include "platform/winbackup/user_profiles.h"

namespace qr::winbackup {
namespace {

class Providers : public ::testing::Test {
 protected:
  void SetUp() override { setenv(root_variable, root_.path().c_str(), 1); }
  void TearDown() override { unsetenv(root_variable); }
  void install(const char* provider) { ::mkdir((root_.path() + "/" + provider).c_str(), 0700); }
  void fault(const char* line) {
    std::ofstream(root_.path() + "/" + faults_file_name, std::ios::app) << line << "\n";
  }
  qr::testing::temp_folder root_;
};

TEST_F(Providers, ProtectedFilesEndWithNoMoreFilesOrTheInjectedError) {
  protected_file_list list;
  EXPECT_FALSE(list.load());
  install(sfc_provider);
  std::ofstream(provider_folder(sfc_provider) + "/protected_files.txt")
      << "C:\\Windows\\a.dll\r\nC:\\Windows\\b.dll\r\n";
  ASSERT_TRUE(list.load());
  std::u16string name;
  EXPECT_EQ(list.next(0, name), 0);
  EXPECT_EQ(name, u"C:\\Windows\\a.dll");
  EXPECT_EQ(list.next(1, name), 0);
  EXPECT_EQ(name, u"C:\\Windows\\b.dll");
  EXPECT_EQ(list.next(2, name), error_no_more_files);
  fault("SfcGetNextProtectedFile=5");
  ASSERT_TRUE(list.load());
  EXPECT_EQ(list.next(1, name), 0);
  EXPECT_EQ(list.next(2, name), 5);
}

TEST_F(Providers, ProfilesFolderAndTheUsersOwn) {
  std::u16string folder;
  EXPECT_FALSE(profiles_directory(folder));
  install(userenv_provider);
  ASSERT_TRUE(profiles_directory(folder));
  EXPECT_EQ(folder, u"C:\\Documents and Settings");
  std::ofstream(provider_folder(userenv_provider) + "/" + profiles_folder_file)
      << "D:\\Profiles\r\n";
  ASSERT_TRUE(profiles_directory(folder));
  EXPECT_EQ(folder, u"D:\\Profiles");
  ASSERT_TRUE(user_profile_directory(0, folder));
  EXPECT_EQ(folder, u"D:\\Profiles\\root");
  fault("GetUserProfileDirectoryA=2");
  EXPECT_FALSE(user_profile_directory(0, folder));
  EXPECT_TRUE(profiles_directory(folder));
}

TEST_F(Providers, InstalledServices) {
  install(services_provider);
  std::ofstream(provider_folder(services_provider) + "/CertSvc").put('\n');
  EXPECT_TRUE(service_installed("CertSvc"));
  EXPECT_FALSE(service_installed("ClusSvc"));
  EXPECT_FALSE(service_installed("../faults.txt"));
  fault("OpenService=5");
  EXPECT_FALSE(service_installed("CertSvc"));
}

TEST(ComputerName, FirstLabelUpperCaseAtMostFifteen) {
  struct name_case {
    const char* host;
    const char* name;
  };
  for (const name_case& c : {name_case{"build-7.example.org", "BUILD-7"},
                             name_case{"averyveryverylonghostname", "AVERYVERYVERYLO"},
                             name_case{"x", "X"}, name_case{"", ""}})
    EXPECT_EQ(computer_name_of(c.host), c.name) << c.host;
  EXPECT_LE(computer_name().size(), max_computer_name);
}

}  // namespace
}  // namespace qr::winbackup
