// The job script of a command-line backup of one path: well-formed XML whatever the names
// hold, read back by the engine's own reader as the very values that were written, and the
// mail password only where it was asked for.

#include "desktop/app/destination_job.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/control_records.h"
#include "engine/script/tests/job_script_fixture.h"
#include "foundation/tests/xmllint.h"

namespace qr::desktop {
namespace {

using engine::testing::JobScriptTest;

// Options whose every written value holds something XML would take for markup.
OptionsRecord hostile_options() {
  OptionsRecord o;
  // The quote inside the text is followed by after=, so a writer that did not escape it would
  // produce a second attribute instead of one odd command.
  o.Bck_Run_Before = R"(C:\tools\pre.cmd" after="C:\evil.cmd)";
  o.Bck_Run_After = "C:\\tools\\post & <done>.cmd";
  o.Excl_Hidden = 1;
  // An entry is a pattern, an underscore and a description. Both patterns carry markup characters,
  // so they too must be escaped on the way into the script.
  o.Excl_Exts = {"*.t\"mp_Temporary files", "*.b&k_Backups"};
  o.Email_Send_To = "ops@example.org";
  o.Email_Sender = "qr@example.org";
  o.Email_Sender_Name = "Q \"&\" R";
  o.SMTP_Host = "127.0.0.1";
  o.SMTP_Auth = 1;
  o.Email_User_Nm = "mailer";
  o.Email_Passwd = "p\"w&<d>";
  o.Email_Subject = "Log <for> \"you\"";
  o.Email_Backup_Log = 1;
  return o;
}

class DestinationJobScript : public JobScriptTest {
 protected:
  // Fills options_ and values_ first, because the job and the script are both built from them. The
  // destination folder has an ampersand and quotes and no closing backslash, so the set's address
  // tests escaping and joining at once.
  std::string script_for(const std::string& source, mail_password password) {
    options_ = hostile_options();
    PrepareScriptValues(options_, true, values_);
    const destination_job job =
        make_destination_job(options_, device_disk, "C:\\sets & \"more\"", source);
    return destination_job_script(job, options_, values_, password);
  }
  OptionsRecord options_;
  ScriptValues values_;
};

TEST_F(DestinationJobScript, PassesXmllintAndReadsBackAsWritten) {
  const std::string source = R"(C:\data\a "quoted" & <odd> name.txt)";
  const std::string script = script_for(source, mail_password::kept);
  put("check.xml", script);
  EXPECT_EQ(qr::testing::xmllint_verdict(host("check.xml")), "") << script;

  // A script that does not parse leaves nothing worth comparing, so the test stops here and prints
  // the reader's log.
  ASSERT_EQ(parse(script), engine::job_script_ok) << log_;
  ASSERT_EQ(params_.inclusions.size(), 1u);
  EXPECT_EQ(params_.inclusions[0], source) << "the very file is backed up";
  // hostile_options leaves Backup_Verify at its default, which gives the verifying operation.
  // TypeNamesAndSchemes sets it to 0 and gets plain "backup".
  EXPECT_EQ(params_.operation_text.str(), "backupverify");
  EXPECT_EQ(params_.set_name.str(), "Quorkeeper Shell");
  EXPECT_EQ(params_.device_url.str(), "disk://C:\\sets & \"more\"\\Quorkeeper Shell.qk7");
  // The reader quotes the commands itself; no attribute came out of the value.
  EXPECT_EQ(params_.before_command.str(), "\"" + hostile_options().Bck_Run_Before + "\"");
  EXPECT_EQ(params_.after_command.str(), "\"" + hostile_options().Bck_Run_After + "\"");
  EXPECT_TRUE(params_.skip_hidden);
  EXPECT_FALSE(params_.skip_system);
  EXPECT_TRUE(mail_.send_mail);
  EXPECT_EQ(mail_.sender, "Q \"&\" R");
  EXPECT_EQ(mail_.subject, "Log <for> \"you\"");
  EXPECT_EQ(mail_.password, "p\"w&<d>");
}

TEST_F(DestinationJobScript, TheSavedCopyLeavesThePasswordOut) {
  const std::string script = script_for("C:\\data", mail_password::left_out);
  // The search is for the attribute's name, not its value, so a script with an empty passwd
  // attribute would fail as well.
  EXPECT_EQ(script.find("passwd"), std::string::npos);
  ASSERT_EQ(parse(script), engine::job_script_ok) << log_;
  EXPECT_TRUE(mail_.send_mail);
  // Leaving out the password must not take the rest of the mail settings with it: the user name is
  // still there.
  EXPECT_EQ(mail_.user_name, "mailer");
  EXPECT_TRUE(mail_.password.empty());
}

TEST(DestinationJob, TypeNamesAndSchemes) {
  const struct {
    int code;
    std::string name, url;
  } cases[] = {
      {device_removable, "Removable", "disk://R:\\Quorkeeper Shell.qk7"},
      {device_disk, "Disk", "disk://R:\\Quorkeeper Shell.qk7"},
      {device_tape, "Tape", "tape://R:\\Quorkeeper Shell.qk7"},
      {device_changer, "Changer", "changer://R:\\Quorkeeper Shell.qk7"},
      {device_cd, "CD", "disc://R:\\Quorkeeper Shell.qk7"},
      {device_disk_other, "Disk", "disk://R:\\Quorkeeper Shell.qk7"},
      {device_dvd, "DVD", "disc://R:\\Quorkeeper Shell.qk7"},
      {device_cd_dvd, "CD/DVD", "disc://R:\\Quorkeeper Shell.qk7"},
  };
  OptionsRecord options;
  options.Backup_Verify = 0;
  for (const auto& c : cases) {
    // The folder already ends in a backslash here, unlike the one in script_for, so joining must
    // not add another before the set's file name.
    const destination_job job = make_destination_job(options, c.code, "R:\\", "C:\\a");
    EXPECT_EQ(job.type_name, c.name) << c.code;
    EXPECT_EQ(job.set_url, c.url) << c.code;  // one separator, never two
    EXPECT_EQ(job.activity, "backup");
  }
}

TEST(DestinationJob, TheDeviceIsFoundByTheDrive) {
  // Zeroing the list leaves the names at 3 and 4 empty, so the one at 5 is reached past two blank
  // entries once the count allows it.
  _QR_DEVICES devices{};
  devices.numdevices = 3;
  std::strcpy(devices.name[0], "C:\\ (Disk)");
  std::strcpy(devices.name[1], "E: QUORLITH DVD WRITER");
  std::strcpy(devices.name[2], "x");
  std::strcpy(devices.name[5], "R: beyond the count");
  // The drive letter is compared without regard to case, and the rest of the path and of the
  // device name plays no part.
  EXPECT_EQ(device_for_path(devices, "e:\\sets"), 1);
  EXPECT_EQ(device_for_path(devices, "C:"), 0);
  EXPECT_EQ(device_for_path(devices, "R:\\"), -1);
  // The text equals the name at index 2 exactly, yet it names no drive, so it finds nothing.
  EXPECT_EQ(device_for_path(devices, "x"), -1);
  devices.numdevices = 99;  // a count beyond the list is held to the list
  EXPECT_EQ(device_for_path(devices, "R:\\"), 5);
}

}  // namespace
}  // namespace qr::desktop
