// The backup view's scripts as the engine reads them: escaped paths, commands and mail texts
// come back as the user gave them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/script/tests/job_script_fixture.h"

namespace qr::engine::testing {
namespace {

// Reads the same documents that the writer's test compares its output with, so writer and engine
// are held to the same bytes.
std::string golden(const char* name) {
  std::ifstream in(std::string(QR_BACKUP_GOLDEN_DIR) + "/" + name + ".xml", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class BackupScriptInEngine : public JobScriptTest {};

TEST_F(BackupScriptInEngine, EscapedValuesReadBackWhole) {
  ASSERT_EQ(parse(golden("disk_plain")), job_script_ok) << log_;
  EXPECT_EQ(params_.operation_text, "backup");
  EXPECT_EQ(params_.set_name, "Weekly");
  EXPECT_EQ(params_.device_url, "disk://C:\\Sets & Co\\Weekly.qk7");
  EXPECT_EQ(params_.chunk, 650);
  EXPECT_EQ(params_.inclusions, (text_list{"C:\\Data\\R&D \"x\"", "C:\\Users\\<ann>"}));
  EXPECT_EQ(params_.exclusions, (text_list{"C:\\Data\\R&D \"x\"\\tmp"}));
}

TEST_F(BackupScriptInEngine, CommandsAndMailTexts) {
  ASSERT_EQ(parse(golden("disk_commands_filters_mail")), job_script_ok) << log_;
  EXPECT_EQ(params_.operation_text, "backupverify");
  // The command need only be contained in the engine's text, so whatever the engine puts around it
  // doesn't matter here.
  EXPECT_NE(params_.before_command.str().find("backup-prep --tag \"100%\" & echo"),
            std::string::npos)
      << params_.before_command.str();
  EXPECT_EQ(mail_.password, "p\"w&d");
  // The sender is the job's Email_Sender_Name, not its address.
  EXPECT_EQ(mail_.sender, "Backup <ops>");
  EXPECT_TRUE(mail_.send_mail);
}

}  // namespace
}  // namespace qr::engine::testing
