// The overview page's Next on the wizard job: a saved job or one written already is left
// alone; a written DR job takes the writer's removals and counts as written; a job whose
// script cannot be made stays unwritten with message 420.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/wizard/script/wizard_script_texts.h"
#include "desktop/wizard/wizard_overview_step.h"
#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::desktop {
namespace {

namespace fsys = std::filesystem;

// Each test gets a fresh disaster recovery job whose script would land in its own temporary
// folder, so a test has to change just the one thing it is about.
class OverviewStep : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QR_DRIVES", "C=/", 1);
    // The reload has to follow setenv(), or a map loaded earlier in the process would stay in
    // force.
    fs::reload_drive_map();
    jobs_ = folder_.make("jobs");
    job_.record.operation = wizard_dr_backup;
    job_.record.job_name = "Recovery";
    job_.record.inclusions = {"C:", "System State"};
    job_.record.exclusions = {"C:\\Windows", "C:\\Temp"};
    job_.record.device_text = "D:";
    job_.record.destination = "D:\\Sets\\Recovery.qk7";
    // This is a host path, unlike the Windows-style destination, so the tests can look the file up
    // with std::filesystem.
    job_.record.script_path = jobs_ + "/Recovery.qkp";
    job_.choices.device_kind = device_disk;
  }

  wizard_write_result save() {
    wizard_script_context context{defaults_, job_options_, devices_, settings_,
                                  disks_,    "C:\\Program Files\\Quorkeeper",
                                  "C:\\Windows", 0};
    return save_wizard_job(job_, context);
  }

  qr::testing::temp_folder folder_;
  std::string jobs_;
  wizard_job job_;
  OptionsRecord defaults_, job_options_;
  _QR_DEVICES devices_{};
  DeviceSettingsTable settings_{};
  std::vector<CItemInfo> disks_;
};

TEST_F(OverviewStep, ASavedOrWrittenJobIsLeftAlone) {
  struct {
    int saved_script, script_written;
  } cases[] = {{1, 0}, {0, 1}};
  // Either flag alone must be enough to skip the writing. Both rounds share one job_, so each sets
  // both flags anew.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved_script);
    job_.choices.saved_script = c.saved_script;
    job_.choices.script_written = c.script_written;
    EXPECT_EQ(save().result, 0);
    // A result of 0 also means a successful write, so the absent file is what proves the step was
    // skipped.
    EXPECT_FALSE(fsys::exists(job_.record.script_path));
    EXPECT_EQ(job_.record.saved_script, c.saved_script) << "the completion page reads it";
  }
}

TEST_F(OverviewStep, AWrittenDrJobTakesTheWritersRemovals) {
  ASSERT_EQ(save().result, 0);
  EXPECT_TRUE(fsys::is_regular_file(job_.record.script_path));
  // SetUp() excluded two folders; the writer drops C:\Windows and C:\Temp stays.
  EXPECT_EQ(job_.record.exclusions, std::vector<std::string>{"C:\\Temp"});
  EXPECT_EQ(job_.record.disaster_recovery, 1);
  EXPECT_EQ(job_.choices.script_written, 1);
}

TEST_F(OverviewStep, AScriptThatCannotBeMadeLeavesTheJobUnwritten) {
  fsys::create_directories(job_.record.script_path);  // a folder where the file should go
  const wizard_write_result written = save();
  EXPECT_NE(written.result, 0);
  EXPECT_EQ(written.message, wizard_text_id::cannot_create_job);
  EXPECT_EQ(job_.choices.script_written, 0);
  // Both exclusions from SetUp() are still there: a failed write must not apply the removals.
  EXPECT_EQ(job_.record.exclusions.size(), 2u);
}

}  // namespace
}  // namespace qr::desktop
