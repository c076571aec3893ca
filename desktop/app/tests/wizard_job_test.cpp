/*
 * Checks that resetting a wizard job treats its fields in three ways: the kept arrays survive, the
 * user's entries are cleared, and the options are copied from the given defaults. The nested
 * restore job is reset in the same call. A second test covers the check for a leading backslash.
 */
#include "desktop/app/wizard_job.h"

#include <gtest/gtest.h>

namespace qr::desktop {
namespace {

TEST(WizardJob, ResetTakesTheDefaultsAndKeepsTheKeptValues) {
  WizardJobRecord job;
  // The entries set here differ from their reset values, so a field the reset forgot would fail
  // below.
  job.operation = 2;
  job.inclusions = {"C:\\data"};
  job.kept_flags = {1, 2};
  job.kept_values = {3, 4, 5, 6};
  job.disaster_recovery = 1;
  job.job_name = "weekly";
  job.destination = "disk://C:/sets";
  job.backup_values[5] = 9;
  // The lists hold their items through unique_ptr, so emptying them also frees the items.
  job.first_items.push_back(std::make_unique<CItemInfo>("a", 1));
  job.second_items.push_back(std::make_unique<CItemInfo>("b", 1, 2, 3, 4));
  job.separator = ';';
  job.restore.inclusions.push_back({"D:\\src", 1, 0});
  job.restore.typed_key = "secret";
  OptionsRecord defaults;
  defaults.Compress_Files = 0;
  defaults.Backup_Verify = 1;
  defaults.Backup_Type = 3;
  defaults.Restore_Place = restore_to_temporary;
  defaults.Restore_Tmp_Loc = "C:\\restored";

  ResetWizardJob(job, defaults);
  EXPECT_EQ(job.operation, 0);
  EXPECT_TRUE(job.inclusions.empty());
  EXPECT_EQ(job.kept_flags, (std::array<int, 2>{1, 2}));
  EXPECT_EQ(job.kept_values, (std::array<int, 4>{3, 4, 5, 6}));
  EXPECT_EQ(job.disaster_recovery, 0);
  EXPECT_EQ(job.job_name, "");
  EXPECT_EQ(job.destination, "");
  EXPECT_EQ(job.backup_values[5], 0);
  EXPECT_TRUE(job.first_items.empty());
  EXPECT_TRUE(job.second_items.empty());
  EXPECT_EQ(job.compression, 0);
  EXPECT_EQ(job.verification, 1);
  EXPECT_EQ(job.backup_type, 3);
  EXPECT_EQ(job.restore_place, restore_to_temporary);
  EXPECT_EQ(job.restore_tmp_loc, "C:\\restored");
  EXPECT_EQ(job.separator, ' ');
  EXPECT_TRUE(job.restore.inclusions.empty());
  EXPECT_EQ(job.restore.typed_key, "");
  // The temporary place in the defaults reaches the nested restore job too, with the same folder
  // as restore_tmp_loc.
  EXPECT_FALSE(job.restore.original_location);
  EXPECT_EQ(job.restore.temporary_folder, "C:\\restored");
}

TEST(ItemInfo, LeadingBackslash) {
  EXPECT_EQ(HasLeadingBackslash("\\\\srv\\share"), 1);
  EXPECT_EQ(HasLeadingBackslash("C:\\"), 0);
  EXPECT_EQ(HasLeadingBackslash(""), 0);
}

}  // namespace
}  // namespace qr::desktop
