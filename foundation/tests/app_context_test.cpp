#include "foundation/app_context.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

#include "foundation/os_info.h"
#include "foundation/path_names.h"
#include "foundation/path_roots.h"
#include "foundation/unc_files.h"
#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr {
namespace {

// C: is a temporary folder holding the program folder (QR_HOME) and a work folder.
class ProgramContext : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(::getcwd(saved_cwd_, sizeof saved_cwd_), nullptr);
    home_ = root_.make("c/app");
    root_.make("c/work");
    ::setenv("QR_DRIVES", ("C=" + root_.path() + "/c").c_str(), 1);
    ::setenv("QR_REGISTRY_ROOT", root_.make("registry").c_str(), 1);
    ::setenv("QR_HOME", home_.c_str(), 1);
    fs::reload_drive_map();
    for (const char* v : {"ROREROZI", "TMP", "TEMP"}) ::unsetenv(v);
  }
  void TearDown() override {
    ASSERT_EQ(::chdir(saved_cwd_), 0);
    for (const char* v : {"QR_DRIVES", "QR_REGISTRY_ROOT", "QR_HOME", "ROREROZI", "TMP", "TEMP"})
      ::unsetenv(v);
    fs::reload_drive_map();
  }

  qr::testing::temp_folder root_;
  std::string home_;
  char saved_cwd_[4096] = {};
};

TEST_F(ProgramContext, FillsEveryRoot) {
  ASSERT_EQ(::chdir((root_.path() + "/c/work").c_str()), 0);
  app_context context(u"prog /Quiet \"a b\"");
  EXPECT_EQ(context.words().count(), 3);
  EXPECT_EQ(context.program_name(), u"foundation_tests");
  EXPECT_EQ(context.start_drive(), 3);
  EXPECT_EQ(expand_path(u"~x/logs/info.log"), u"C:\\app\\logs\\info.log");
  EXPECT_EQ(expand_path(u"~w/"), u"C:\\app\\windows\\");
  EXPECT_EQ(expand_path(u"~s/"), u"C:\\app\\windows\\system32\\");
  EXPECT_EQ(expand_path(u"~./"), u"C:\\work\\");
  EXPECT_EQ(expand_path(u"~t/"), u"c:\\tmp\\");
  const unistr home = unistr(u"C:\\app\\", user_name(), u"\\");
  EXPECT_EQ(expand_path(u"~"), user_name().empty() ? unistr(u"C:\\app\\") : home);
}

TEST_F(ProgramContext, HomeAndTempFromTheEnvironment) {
  ::setenv("ROREROZI", "D:\\data\\.\\home\\..\\q", 1);
  ::setenv("TEMP", (root_.path() + "/c/work").c_str(), 1);  // a host path: given its drive form
  set_home_and_temp_roots();
  EXPECT_EQ(expand_path(u"~/"), u"D:\\data\\q\\");
  EXPECT_EQ(expand_path(u"~t/"), u"C:\\work\\");
  ::setenv("TMP", "E:\\tmp", 1);
  set_home_and_temp_roots();
  EXPECT_EQ(expand_path(u"~t/x"), u"E:\\tmp\\x");
}

TEST_F(ProgramContext, ProgramAtADriveRootGivesTheDriveWithItsSeparator) {
  set_root(u"~x/", u"C:");
  EXPECT_EQ(expand_path(u"~x/"), u"C:\\");
}

TEST_F(ProgramContext, DestroyingTheContextReturnsToTheStartFolder) {
  ASSERT_EQ(::chdir((root_.path() + "/c/work").c_str()), 0);
  {
    app_context context(u"prog");
    ASSERT_EQ(::chdir(home_.c_str()), 0);
  }
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), root_.path() + "/c/work");
}

TEST_F(ProgramContext, InterruptsAreCaughtEveryTime) {
  app_context context(u"prog");
  clear_interrupted();
  ::raise(SIGINT);
  EXPECT_TRUE(interrupted());
  clear_interrupted();
  ::raise(SIGINT);  // still caught: the handler stayed installed
  EXPECT_TRUE(interrupted());
}

TEST_F(ProgramContext, FilesByRootedPath) {
  app_context context(u"prog");
  unc_mkdirs(u"~x/logs/deep/info.log");
  FILE* f = unc_fopen(u"~x/logs/deep/info.log", u"w");
  ASSERT_NE(f, nullptr);
  fputs("line\n", f);
  fclose(f);
  std::ifstream in(home_ + "/logs/deep/info.log", std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "line\r\n");
  EXPECT_EQ(unc_remove(u"~x/logs/deep/info.log"), 0);
  EXPECT_EQ(unc_remove(u"~x/logs/deep/info.log"), -1);
  EXPECT_EQ(unc_mkdir(u"~x/logs/deep"), -1);  // exists
  EXPECT_EQ(unc_mkdir(u"~x/logs/other"), 0);
  EXPECT_EQ(unc_fopen(unistr(std::u16string(2000, u'a')), u"r"), nullptr);
}

TEST(OsInfo, ReportsNtAndDescribesTheHost) {
  const os_info& info = get_os_info();
  EXPECT_TRUE(info.winnt);
  EXPECT_FALSE(info.win9x);
  EXPECT_EQ(info.vendor, u"Microsoft");
  EXPECT_EQ(info.system_name, u"Windows XP");
  EXPECT_EQ(info.major, 5);
  EXPECT_EQ(info.minor, 1);
  EXPECT_TRUE(is_winnt());
  const std::string product = info.product_text.str();
  EXPECT_EQ(product.front(), '[');
  EXPECT_EQ(product.back(), ']');
  EXPECT_LE(info.service_pack.length(), 127u);
}

TEST(OsInfo, NameTableAndHostText) {
  EXPECT_EQ(system_name_for(true, 5, 1, 2600, 0), u"Windows XP");
  EXPECT_EQ(system_name_for(true, 5, 0, 2195, 0), u"Windows 2000");
  EXPECT_EQ(system_name_for(true, 5, 2, 3790, 0), u"Windows NT");
  EXPECT_EQ(system_name_for(false, 4, 10, 2222, 0), u"Windows 98");
  EXPECT_EQ(system_name_for(false, 4, 90, 3000, 0), u"Windows 9x");
  EXPECT_EQ(system_name_for(false, 4, 0, 950, 0), u"Windows 95 (Standard)");
  EXPECT_EQ(system_name_for(false, 4, 0, 950, 1), u"Windows 95 A (Standard+SP1)");
  EXPECT_EQ(system_name_for(false, 4, 0, 950, 2), u"Windows");
  EXPECT_EQ(system_name_for(false, 4, 0, 1111, 0), u"Windows 95 B (OSR2)");
  EXPECT_EQ(system_name_for(false, 4, 0, 1212, 0), u"Windows 95");

  EXPECT_EQ(os_release_name("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(os_release_name("NAME=Alpine\n"), "Alpine");
  EXPECT_EQ(os_release_name("PRETTY_NAME='It\\'s'\n"), "It\\'s");
  EXPECT_EQ(os_release_name("PRETTY_NAME=\"say \\\"hi\\\"\""), "say \"hi\"");
  EXPECT_EQ(os_release_name(""), "");
  host_facts two{"Debian GNU/Linux 12 (bookworm)", "x86_64", "Linux 6.1", 2};
  EXPECT_EQ(host_product_text(two), u"[Debian GNU/Linux 12 (bookworm)] [(2)x86_64]");
  host_facts one{"Linux", "aarch64", "Linux 6.1", 1};
  EXPECT_EQ(host_product_text(one), u"[Linux] [aarch64]");
}

}  // namespace
}  // namespace qr
