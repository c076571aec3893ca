// The restore wizard's model on a set made by qrjob: the source list reads the job table, the
// items page's Next takes the selection afresh each time (no path twice) with 64-bit totals,
// a cancelled key prompt leaves no key behind, an empty temporary folder is refused, and the
// last page's texts follow the choices.

#include <gtest/gtest.h>

#include <cstring>

#include "desktop/restore/catalog_explorer.h"
#include "desktop/restore/restore_texts.h"
#include "desktop/wizard/restore/restore_items.h"
#include "desktop/wizard/restore/restore_sources.h"
#include "desktop/wizard/restore/restore_summary.h"
#include "desktop/wizard/restore/tests/enciphered_set_fixture.h"
#include "platform/fs/name_mapping.h"
#include "selection/qrselection.h"

namespace qr::desktop::testing {
namespace {

// Opens the plain set for browsing before each test, because the items page reads the selection
// and listings of the open set. An ASSERT failing in SetUp skips the test body.
class RestoreWizardModel : public restore_set_fixture {
 protected:
  void SetUp() override { ASSERT_EQ(explorer_.open_set(number(), data_folder_), 0); }
  // The fixture keeps the key as hexadecimal text, while open_set and the source rows use its
  // number.
  static uint32_t number() { return uint32_t(std::stoul(set_key_, nullptr, 16)); }

  catalog_explorer explorer_{profile_visibility{true, {}}};
};

TEST_F(RestoreWizardModel, TheSourceListShowsTheSetAndNamesAnEmptyScriptUnknown) {
  const std::vector<restore_source_row> rows = read_restore_sources();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].number, number());
  EXPECT_EQ(rows[0].name, "src");  // the set's script name
  EXPECT_EQ(rows[0].media_text, "Disk");
  EXPECT_EQ(rows[0].date_text.size(), 24u);

  // The catalogue's one set has a name, so the fallback needs a row built by hand.
  // Zero-initialising it leaves SCRIPT empty, which gives "Unknown", and medium type 2 gives
  // "Tape".
  Backup blank{};
  std::strcpy(blank.REC_ID, "5f5e1000");
  blank.MED_TYPE = 2;
  const restore_source_row unknown = source_row_of(blank);
  EXPECT_EQ(unknown.name, "Unknown");
  EXPECT_EQ(unknown.media_text, "Tape");
  EXPECT_EQ(unknown.number, 0x5f5e1000u);
}

// Runs Next twice on the same `fields` without changing the ticks. If take_selection appended
// instead of replacing, the second run would leave four inclusions rather than two.
TEST_F(RestoreWizardModel, NextTwiceListsEachPathOnce) {
  tick_restore_path("D:\\src\\one.bin");
  tick_restore_path("D:\\src\\sub");
  WizardRestoreFields fields;
  const items_choice choice{set_key_, false, 1};
  // Fails the test if it is called at all; its false would also turn the outcome into
  // key_cancelled.
  const key_prompt never = [](std::string&) -> bool {
    ADD_FAILURE() << "a plain set asks no key";
    return false;
  };
  ASSERT_EQ(leave_items_page(choice, fields, never), items_outcome::moved_on);
  const std::vector<CRestorePathRecord> first = fields.inclusions;
  ASSERT_EQ(first.size(), 2u);
  // Back, then Next again.
  ASSERT_EQ(leave_items_page(choice, fields, never), items_outcome::moved_on);
  EXPECT_EQ(fields.inclusions, first);
  EXPECT_EQ(fields.files, 2u);
  EXPECT_EQ(fields.set_path, set_path_);
  EXPECT_EQ(fields.encrypted, 'N');
  EXPECT_EQ(fields.acl, 1);
}

TEST_F(RestoreWizardModel, NothingTickedStays) {
  WizardRestoreFields fields;
  // The empty key_prompt would throw std::bad_function_call if called, so this also shows that the
  // return comes before the prompt.
  EXPECT_EQ(leave_items_page({set_key_, false, 0}, fields, {}), items_outcome::nothing_selected);
}

TEST_F(RestoreWizardModel, RestoreAllTicksTheWholeSet) {
  // The test has no list window, so each name gets -1, the value for no list row.
  record_whole_set(set_key_, [](const std::string&) { return -1; });
  EXPECT_EQ(selection::IsAllSelected(1), 1);
  WizardRestoreFields fields;
  ASSERT_EQ(leave_items_page({set_key_, true, 0}, fields, {}), items_outcome::moved_on);
  // Six is the file count of the whole set, reached although only its top-level paths were
  // recorded.
  EXPECT_EQ(fields.files, 6u);
  EXPECT_TRUE(fields.restore_all);
}

using EncipheredSet = enciphered_set_fixture;

// Cancels the prompt once, then answers it with the same `fields`, as a user pressing Next again
// would. The fixture is used directly, so the test opens the enciphered set itself.
TEST_F(EncipheredSet, ACancelledKeyPromptStaysAndLeavesNoKeyBehind) {
  catalog_explorer explorer(profile_visibility{true, {}});
  ASSERT_EQ(explorer.open_set(secret_number(), data_folder_), 0);
  tick_restore_path("D:\\src\\one.bin");

  WizardRestoreFields fields;
  // A key is planted first; without it the empty typed_key below would prove nothing about
  // clearing.
  fields.typed_key = "the previous set's key";
  int asked = 0;
  const items_choice choice{secret_key_, false, 0};
  // The comma operator counts the call and then returns false, which stands for Cancel.
  EXPECT_EQ(leave_items_page(choice, fields, [&](std::string&) { return ++asked, false; }),
            items_outcome::key_cancelled);
  EXPECT_EQ(asked, 1);
  // The mark is set before the prompt, so it stays 'Y' after a cancel.
  EXPECT_EQ(fields.encrypted, 'Y');
  EXPECT_EQ(fields.typed_key, "");
  EXPECT_EQ(leave_items_page(choice, fields, [](std::string& key) { return key = "secret", true; }),
            items_outcome::moved_on);
  EXPECT_EQ(fields.typed_key, "secret");
}

// Both totals exceed 32 bits. Cut to 32 bits, 5,000,000,000 would become 705,032,704, and 6 << 32,
// which is 25,769,803,776, would become 0.
TEST(RestoreWizardFields, TotalsAbove4GiBAreKeptWhole) {
  WizardRestoreFields fields;
  // A leftover exclusion from an earlier pass, which take_selection must remove because the new
  // selection has none.
  fields.exclusions.push_back({"D:\\old", 1, 0});
  restore_selection selection;
  selection.files = 5'000'000'000ull;
  selection.bytes = 6ull << 32;
  selection.included.push_back({"D:\\big", 1, 7});
  // Passed by value: the function moves from its own copy, so `selection.included` can still be
  // compared afterwards.
  take_selection(fields, selection);
  EXPECT_EQ(fields.files, 5'000'000'000ull);
  EXPECT_EQ(fields.bytes, 6ull << 32);
  EXPECT_EQ(fields.inclusions, selection.included);
  EXPECT_TRUE(fields.exclusions.empty());
  EXPECT_EQ(wizard_restore_job(fields).selection.bytes, 6ull << 32);
}

TEST(RestoreWizardFields, AnEmptyTemporaryFolderIsRefused) {
  EXPECT_EQ(check_restore_destination(false, ""), no_restore_folder_text);
  EXPECT_EQ(check_restore_destination(false, "  "), no_restore_folder_text);
  EXPECT_EQ(check_restore_destination(false, "C:\\restored"), "");
  // With the original location the folder is not looked at, so an empty one passes.
  EXPECT_EQ(check_restore_destination(true, ""), "");
}

// The first half leaves original_location unset and so relies on its default being true. The
// second half switches the same record to a temporary folder and manual selection but keeps acl at
// 1, which gives the two-line contents.
TEST(RestoreWizardFields, TheSummaryFollowsTheChoices) {
  WizardRestoreFields fields;
  fields.set_name = "Nightly";
  fields.restore_all = true;
  fields.acl = 1;
  restore_summary s = make_restore_summary(fields);
  EXPECT_EQ(s.source, "Nightly");
  EXPECT_EQ(s.destination, "Original Location");
  EXPECT_FALSE(s.show_contents);
  fields.original_location = false;
  fields.temporary_folder = "C:\\restored";
  fields.restore_all = false;
  s = make_restore_summary(fields);
  EXPECT_EQ(s.destination, "C:\\restored");
  EXPECT_TRUE(s.show_contents);
  EXPECT_EQ(s.contents, "Manually selected items\nRestore ACL File Permissions");
}

TEST(RestoreWizardFields, TheWritersJobCarriesTheChoices) {
  WizardRestoreFields fields;
  fields.set_number = 0x5f5e1000;
  fields.set_path = "disk://E:\\Set.qk7";
  fields.encrypted = 'Y';
  fields.typed_key = "k";
  fields.original_location = false;
  fields.temporary_folder = "C:\\t";
  const restore_wizard_job job = wizard_restore_job(fields);
  // The writer takes the key as text, so the number must come back as the same eight digits.
  EXPECT_EQ(job.set_key, "5f5e1000");
  EXPECT_EQ(job.set_path, fields.set_path);
  EXPECT_EQ(job.encrypted, 'Y');
  EXPECT_EQ(job.typed_key, "k");
  EXPECT_FALSE(job.original_location);
  EXPECT_EQ(job.temporary_folder, "C:\\t");
}

}  // namespace
}  // namespace qr::desktop::testing
