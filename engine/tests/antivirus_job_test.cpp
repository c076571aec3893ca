// Backup jobs that ask for virus checking: with a signature for the EICAR test string (a
// database the test writes) the infected file is logged and skipped or stored as the script
// asks (its action); without any database the job logs the modules missing and backs everything up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/antivirus/av_hook.h"
#include "engine/antivirus/tests/eicar.h"
#include "engine/job_state.h"
#include "engine/tests/engine_fixture.h"
#include "platform/fs/drive_map.h"

namespace qr::engine::testing {
namespace {

namespace fsys = std::filesystem;

// Gives each test a drive tree of its own, with one infected and one clean file on D:, E: for the
// sets, and an empty database folder. A test that wants a signature writes the database before it
// calls backup().
class AntivirusJobs : public engine_test {
 protected:
  void SetUp() override {
    engine_test::SetUp();
    // The test's name is part of the path, so the tests do not share a tree; what an earlier run
    // left there is removed first.
    root_ = program_folder() + "/drives-av-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fsys::remove_all(root_);
    for (const char* d : {"d/src", "e", "db"}) fsys::create_directories(root_ + "/" + d);
    fsys::permissions(root_, fsys::perms::all);
    ::setenv("QR_DRIVES", ("C=/;D=" + root_ + "/d;E=" + root_ + "/e").c_str(), 1);
    // The drive map is read anew only now that QR_DRIVES is set; without this the job would not
    // find D: and E: in the tree.
    fs::reload_drive_map();
    std::ofstream(root_ + "/d/src/eicar.com", std::ios::binary) << eicar_text();
    std::ofstream(root_ + "/d/src/clean.txt") << "clean";
    for (const char* path : {"/d/src/eicar.com", "/d/src/clean.txt"})
      fsys::permissions(root_ + path, fsys::perms::all);
    av_set_database_folder(root_ + "/db");
  }
  void TearDown() override {
    av_set_database_folder("");
    engine_test::TearDown();
    ::unsetenv("QR_DRIVES");
    // Reloaded after the variable is gone, so that later tests do not inherit drives whose folders
    // are about to be deleted.
    fs::reload_drive_map();
    fsys::remove_all(root_);
  }
  // Runs a backup of D:\src with the given action for infected files and returns its log. Each
  // call writes to the same set file, so the calls differ by key and action.
  std::string backup(const std::string& key, const std::string& action) {
    run_job(key,
            R"(<bkpscript operation="backup" name="Av"/><writedevice>disk://E:\sets\Av.qk7</writedevice>)"
            R"(<virus enable="Y" action=")" + action + R"("/>)"
            R"(<inclusions><path><s>D:<s checked="1">src</s></s></path></inclusions>)");
    return file_text(last_log_path());
  }
  std::string root_;
};

TEST_F(AntivirusJobs, AnInfectedFileIsLoggedAndSkippedOrStored) {
  write_eicar_database(root_ + "/db");
  const std::string skipped = backup("7a000001", "skip");
  EXPECT_NE(skipped.find("Antivirus: loaded."), std::string::npos) << skipped;
  EXPECT_NE(skipped.find("D:\\src\\eicar.com: File infected: "), std::string::npos) << skipped;
  // Two files are selected; with the infected one skipped, only clean.txt counts as finished.
  EXPECT_EQ(QrJobState()->jobstat.files_finished, 1) << skipped;

  const std::string stored = backup("7a000002", "ignore");
  EXPECT_NE(stored.find("File infected"), std::string::npos) << stored;
  // The infection is still logged, but "ignore" stores the file, so both count.
  EXPECT_EQ(QrJobState()->jobstat.files_finished, 2) << stored;
}

// No database is written here, so even with "skip" nothing is recognised as infected: both files
// are finished and the job still ends complete.
TEST_F(AntivirusJobs, WithoutADatabaseTheJobLogsTheModulesMissingAndGoesOn) {
  const std::string log = backup("7a000003", "skip");
  EXPECT_NE(log.find("Antivirus: missing modules."), std::string::npos) << log;
  EXPECT_EQ(QrJobState()->jobstat.files_finished, 2) << log;
  EXPECT_EQ(QrJobState()->jobstat.jobComplete, 1) << log;
}

}  // namespace
}  // namespace qr::engine::testing
