// A backup of a tree holding the EICAR test file, with a signature database the test writes:
// the infection is logged and the file is skipped or stored as the job asks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/antivirus/av_hook.h"
#include "engine/antivirus/tests/eicar.h"
#include "engine/scan/index_lines.h"
#include "engine/scan/tests/scan_fixture.h"

namespace qr::engine::testing {
namespace {

// Runs whole backups of one infected and one clean file and reads the outcome from messages and
// index lines. SetUp creates the signature folder but leaves it empty, so each test decides
// whether signatures exist, then names the folder and calls av_init before its backup. TearDown
// unloads the signatures and clears the folder name before the base fixture goes.
class VirusScanTest : public ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    std::filesystem::create_directories(c_host() + "/Data");
    std::filesystem::create_directories(root_.path() + "/db");
    std::ofstream(c_host() + "/Data/eicar.com", std::ios::binary) << eicar_text();
    std::ofstream(c_host() + "/Data/clean.txt") << "clean";
    params_.inclusions = {"C:\\Data"};
    params_.virus_scan = true;
    job_.av_check_file = [](const unistr& path) { return av_check_file(path); };
    write_script("<C_ checked=\"1\">C:</C_>", "");
  }
  void TearDown() override {
    av_unload();
    av_set_database_folder("");
    ScanTest::TearDown();
  }
  bool stored(const std::string& name) const {
    // The closing quote is part of the match, so a longer name that merely begins with this one
    // does not count.
    for (const std::string& l : lines_)
      if (l.rfind("<file name=\"" + name + "\"", 0) == 0) return true;
    return false;
  }
};

TEST_F(VirusScanTest, AnInfectedFileIsLoggedAndSkippedOrStoredAsTheJobAsks) {
  write_eicar_database(root_.path() + "/db");
  av_set_database_folder(root_.path() + "/db");
  ASSERT_EQ(av_init(), 0);
  for (bool skip : {true, false}) {
    SCOPED_TRACE(skip ? "skip infected" : "store infected");
    params_.skip_infected = skip;
    // stored() searches everything in lines_, so the two rounds must not share it.
    lines_.clear();
    backup();
    EXPECT_TRUE(saw_message("C:\\Data\\eicar.com: File infected: "));
    EXPECT_EQ(stored("eicar.com"), !skip);
    EXPECT_TRUE(stored("clean.txt"));
  }
}

TEST_F(VirusScanTest, WithoutADatabaseEveryFileIsStored) {
  av_set_database_folder(root_.path() + "/db");
  // The folder exists but holds no signatures; the backup still runs with the check hook set.
  EXPECT_EQ(av_init(), -1);
  backup();
  EXPECT_FALSE(saw_message("File infected"));
  EXPECT_TRUE(stored("eicar.com"));
  EXPECT_TRUE(stored("clean.txt"));
}

}  // namespace
}  // namespace qr::engine::testing
