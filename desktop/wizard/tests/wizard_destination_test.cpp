// The destination page's rules: the device list from the engine's devices and the remembered
// destination, the destination following the name, the tape settings it shows, and the
// checks of Next (the backup view's name rule among them).
#include "desktop/wizard/wizard_destination.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "desktop/backup/job_save_checks.h"
#include "desktop/wizard/wizard_messages.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::desktop {
namespace {

// A page, a job and a small device list shared by the steps of each test. The context holds
// pointers to the fixture's members, so a test can change the options or devices afterwards and
// the next call sees it.
class WizardDestination : public ::testing::Test {
 protected:
  void SetUp() override {
    add(device_tape, "Tape0");
    // The disk is added between the tape and the changer, so its last place on the page cannot
    // come from the device order.
    add(device_disk, "C: fixed");
    add(device_changer, "Changer0");
    settings_ = empty_device_table();
    // Record 0 belongs to the tape, the first device added. The two flags differ so that a mix-up
    // between them would show.
    settings_[0].auto_format = 1;
    settings_[0].append = 0;
    job_options_.Wiz_Defa_Bck_Dest_Type = device_disk;
    job_options_.Defa_Bck_Dest_Type = device_disk;
    job_options_.Wiz_Defa_Bck_Dest_Path = "C:\\sets\\Old.qk7";
    context_.devices = &devices_;
    context_.device_settings = &settings_;
    context_.job_options = &job_options_;
    context_.defaults = &defaults_;
    context_.program_folder = "C:\\qr";
    page_.name = "My Backup";
    // Ends in a slash because file names are appended to it directly.
    jobs_ = folder_.make("jobs") + "/";
  }
  void add(int kind, const char* name) {
    devices_.devtype[devices_.numdevices] = kind;
    // The count goes up only after the name is stored, so kind and name land in the same slot.
    std::strcpy(devices_.name[devices_.numdevices++], name);
  }
  _QR_DEVICES devices_{};
  DeviceSettingsTable settings_{};
  OptionsRecord job_options_, defaults_;
  destination_context context_;
  destination_fields page_;
  wizard_job job_;
  qr::testing::temp_folder folder_;
  std::string jobs_;
};

TEST_F(WizardDestination, TheDiskEntryComesLastAndTheNameNamesTheSet) {
  fill_destination_devices(page_, context_);
  ASSERT_EQ(page_.rows.size(), 3u);
  EXPECT_EQ(page_.rows.back().text, "Disk");
  // Rows 0 and 1 are the tape and the changer, which leaves the disk at 2.
  EXPECT_EQ(page_.selected, 2);
  // The remembered folder is kept while the set's own name, "Old", gives way to the page's name.
  EXPECT_EQ(page_.destination, "C:\\sets\\My Backup.qk7");
  page_.name = "Weekly";
  destination_name_changed(page_);
  EXPECT_EQ(page_.destination, "C:\\sets\\Weekly.qk7");
  // Without a name there is no set to point at: the destination empties, and leaving the name
  // field is refused.
  page_.name.clear();
  destination_device_changed(page_, context_);
  EXPECT_EQ(page_.destination, "");
  EXPECT_EQ(destination_name_left(page_, context_, job_), wizard_message::name_empty);
}

// The defaults name a folder, not a set: the set goes in that folder, a member's own among
// them. (Before, the page took the folder above a member's own folder.)
TEST_F(WizardDestination, ARememberedFolderTakesTheSetInIt) {
  // "C:" and "E:\" must both end up with exactly one backslash before the set name, and a last
  // part without the set extension counts as a folder.
  const struct {
    const char* remembered;
    const char* destination;
  } cases[] = {{"C:", "C:\\My Backup.qk7"},
               {"E:\\", "E:\\My Backup.qk7"},
               {"C:\\qr\\data\\qrmember1", "C:\\qr\\data\\qrmember1\\My Backup.qk7"}};
  for (const auto& c : cases) {
    job_options_.Wiz_Defa_Bck_Dest_Path = c.remembered;
    // A fresh page for each case, so that no destination carries over from the one before.
    destination_fields page;
    page.name = "My Backup";
    fill_destination_devices(page, context_);
    EXPECT_EQ(page.destination, c.destination) << c.remembered;
  }
}

TEST_F(WizardDestination, ATapeShowsItsStoredSettingsAndTheDrRoadTheWarning) {
  // The remembered tape destination is kept.
  job_options_.Wiz_Defa_Bck_Dest_Type = device_tape;
  // The set here is not named after the page's "My Backup", so the check below can tell a kept
  // destination from a rebuilt one.
  job_options_.Wiz_Defa_Bck_Dest_Path = "* (Any media)\\Old.qk7";
  fill_destination_devices(page_, context_);
  EXPECT_EQ(page_.entry_text(), "Tape0");
  EXPECT_EQ(page_.destination, "* (Any media)\\Old.qk7");
  EXPECT_TRUE(page_.tape_controls);
  EXPECT_TRUE(page_.auto_format);
  EXPECT_FALSE(page_.append);
  EXPECT_FALSE(page_.tape_warning);
  // Operation 2 is the disaster-recovery backup; filling the page again swaps the tape controls
  // for the warning.
  context_.operation = 2;
  fill_destination_devices(page_, context_);
  EXPECT_FALSE(page_.tape_controls);
  EXPECT_TRUE(page_.tape_warning);
  // A changer: the set goes by name alone and there is nothing to select.
  page_.selected = 1;
  // Row 1 is the changer, since the disk was moved to the end. Setting the row alone changes
  // nothing else; this call applies it.
  destination_device_changed(page_, context_);
  EXPECT_EQ(page_.destination, "My Backup.qk7");
  EXPECT_FALSE(page_.select_enabled);
}

TEST_F(WizardDestination, NextRefusesWhatCannotBeAJob) {
  fill_destination_devices(page_, context_);
  // Sixty characters is the longest name accepted and 61 is refused. The accepted case stands last
  // because the script path checked after the loop is the one it leaves in the job.
  struct name_case {
    std::string name;
    int refusal;
  } cases[] = {{"..\\..\\x", text_id::bad_job_name},
               {"/", text_id::bad_job_name},
               {"a\"b", text_id::bad_job_name},
               {"a:b", text_id::bad_job_name},
               {std::string(61, 'x'), job_name_too_long},
               {"", text_id::enter_job_name},
               {std::string(60, 'x'), 0}};
  for (const name_case& c : cases) {
    page_.name = c.name;
    const destination_verdict verdict = destination_next(page_, context_, jobs_, job_);
    EXPECT_EQ(verdict.refusal, c.refusal) << c.name;
    if (c.refusal) {
      EXPECT_TRUE(verdict.focus_name) << c.name;
    }
  }
  EXPECT_EQ(job_.record.script_path, jobs_ + std::string(60, 'x') + ".qkp");

  page_.name = "Weekly";
  // The name is valid by now, so the refusal can only come from the destination.
  page_.destination = "* (Any disk)";
  EXPECT_EQ(destination_next(page_, context_, jobs_, job_).refusal,
            wizard_message::select_destination);

  page_.destination = "C:\\sets\\Weekly.qk7";
  // Puts a job of the same name in the folder. That is a question for the user, not a refusal, and
  // the job record is filled in all the same.
  std::ofstream(jobs_ + "Weekly.qkp") << "<dataset/>";
  const destination_verdict existing = destination_next(page_, context_, jobs_, job_);
  EXPECT_EQ(existing.refusal, 0);
  EXPECT_TRUE(existing.ask_overwrite);
  EXPECT_EQ(job_.record.device_text, "Disk");
  EXPECT_EQ(job_.choices.device_kind, device_disk);
  EXPECT_EQ(defaults_.Wiz_Defa_Bck_Dest_Device, "Disk");
}

TEST_F(WizardDestination, WithoutDevicesThePageCannotGoOn) {
  // The context points at this member, so emptying it is enough for the page to find no devices.
  devices_ = {};
  fill_destination_devices(page_, context_);
  ASSERT_EQ(page_.rows.size(), 1u);
  EXPECT_EQ(page_.rows[0].text, wizard_message_text(wizard_message::no_devices));
  EXPECT_FALSE(page_.destination_enabled);
  // A new name must not build a destination when there is no device to hold it.
  destination_name_changed(page_);
  EXPECT_EQ(page_.destination, "");
  EXPECT_EQ(destination_next(page_, context_, jobs_, job_).refusal, wizard_message::no_destination);
}

TEST_F(WizardDestination, AgreeingToReplaceASetOnlyRecordsTheConsent) {
  fill_destination_devices(page_, context_);
  // Ends in a backslash, so it is a folder and the set path gets the page's name added.
  page_.destination = "C:\\sets\\";
  const destination_left_result left = destination_left(page_, context_);
  EXPECT_EQ(left.set_path, "C:\\sets\\My Backup.qk7");
  // The first flag is the user's answer, here yes: the agreed path is noted on the page and
  // remembered in the options.
  remember_destination(page_, context_, left, true, true);
  EXPECT_EQ(page_.consented_overwrite, left.set_path);
  EXPECT_EQ(job_options_.Wiz_Defa_Bck_Dest_Path, left.set_path);
  EXPECT_EQ(defaults_.Wiz_Defa_Bck_Dest_Path_Disk, left.set_path);
  // No keeps the remembered path, but the on-disk path follows the edit.
  page_.destination = "C:\\other\\x.qk7";
  const destination_left_result other = destination_left(page_, context_);
  // The answer is now no, so the two remembered paths part: one keeps the earlier set, the other
  // takes the new one.
  remember_destination(page_, context_, other, false, true);
  EXPECT_EQ(job_options_.Wiz_Defa_Bck_Dest_Path, left.set_path);
  EXPECT_EQ(defaults_.Wiz_Defa_Bck_Dest_Path_Disk, "C:\\other\\x.qk7");
}

}  // namespace
}  // namespace qr::desktop
