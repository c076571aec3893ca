// The antivirus hook over libclamav with a signature database the test writes: the EICAR test
// string as a body signature. Nothing is downloaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/antivirus/av_codes.h"
#include "engine/antivirus/av_hook.h"
#include "engine/antivirus/tests/eicar.h"
#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::engine {
namespace {

class AvHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_.path() + "/c");
    std::filesystem::create_directories(root_.path() + "/db");
    ::setenv("QR_DRIVES", ("C=" + root_.path() + "/c").c_str(), 1);
    fs::reload_drive_map();
    write(root_.path() + "/c/eicar.com", testing::eicar_text());
    write(root_.path() + "/c/clean.txt", "nothing to see here\n");
  }
  void TearDown() override {
    av_unload();
    av_set_database_folder("");
    ::unsetenv("QR_DRIVES");
    fs::reload_drive_map();
  }
  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string database() const { return root_.path() + "/db"; }

  qr::testing::temp_folder root_;
};

TEST_F(AvHookTest, SignatureOfTheTestStringFindsTheInfectedFileOnly) {
  testing::write_eicar_database(database());
  av_set_database_folder(database());
  ASSERT_EQ(av_init(), av::av_ok);
  EXPECT_NE(av_scanner_name().find("ClamAV"), std::string::npos) << av_scanner_name();
  EXPECT_EQ(av_check_file(unistr("C:\\eicar.com")), 1);
  EXPECT_EQ(av_last_infection(), testing::eicar_signature_name + std::string(".UNOFFICIAL"));
  EXPECT_EQ(av_check_file(unistr("C:\\clean.txt")), 0);
  EXPECT_EQ(av_last_infection(), "");
  // A file that cannot be read is a scanning error, which counts as clean.
  EXPECT_EQ(av_check_file(unistr("C:\\missing.bin")), 0);
  av_unload();
  EXPECT_EQ(av_check_file(unistr("C:\\eicar.com")), 0) << "an unloaded hook scans nothing";
}

TEST_F(AvHookTest, WithoutDatabaseTheModulesAreMissingAndEveryFileIsClean) {
  av_set_database_folder(database());  // empty folder
  EXPECT_EQ(av_init(), av::av_missing_modules);
  EXPECT_EQ(av_scanner_name(), "None");
  EXPECT_EQ(av_check_file(unistr("C:\\eicar.com")), 0);
}

}  // namespace
}  // namespace qr::engine
