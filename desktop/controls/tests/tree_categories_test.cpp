// The category flags of a tree-list selection and whether the owner is told.

#include <gtest/gtest.h>

#include "desktop/controls/tree_categories.h"

namespace qr::desktop {
namespace {

// Each row starts from cleared flags with a selection present, so a flag found set can come only
// from that row's texts and `restore_view`.
TEST(TreeCategories, OneFlagPerSelectedRow) {
  using flags = bool tree_categories::*;
  struct row {
    std::wstring_view column0, column1;
    bool restore_view;
    // A member pointer names the one flag the row sets. Null equals no entry of `all`, so such a
    // row demands that every flag listed there be false.
    flags expected;  // null: no flag
    bool notifies;
  } rows[] = {
      {L"Job 1", L"Backup Job", false, &tree_categories::job_level, false},
      {L"C:\\b", L"Backup Folder", false, &tree_categories::location_level, true},
      {L"DLT", L"Tape", false, &tree_categories::location_level, true},
      {L"E:", L"CD/DVD", true, &tree_categories::location_level, true},
      {L"Tape Backups", L"", false, &tree_categories::tape_backups, true},
      {L"Imported Backups", L"", false, &tree_categories::imported_backups, true},
      {L"Disk Backups", L"", false, &tree_categories::disk_backups, true},
      {L"CD/DVD Backups", L"", false, &tree_categories::cd_dvd_backups, true},
      {L"Media View", L"", false, &tree_categories::media_view, true},
      {L"Media View", L"", true, nullptr, false},     // the restore view has no groups
      {L"Disk Backups", L"Backup Job", false, &tree_categories::job_level, false},
      {L"disk backups", L"", false, nullptr, false},  // exact comparison
      {L"Job", L"backup job", false, nullptr, false},
      {L"", L"Tape ", false, nullptr, false},
  };
  // `previous_job_level` is left out because it comes from the state before, not from the row.
  const flags all[] = {&tree_categories::job_level,        &tree_categories::location_level,
                       &tree_categories::tape_backups,     &tree_categories::imported_backups,
                       &tree_categories::disk_backups,     &tree_categories::cd_dvd_backups,
                       &tree_categories::media_view};
  for (const row& r : rows) {
    const tree_categories c = evaluate_categories({}, true, r.column0, r.column1, r.restore_view);
    // Testing each flag against the expected one also catches a second flag set by mistake.
    for (flags f : all) EXPECT_EQ(c.*f, f == r.expected) << std::string(r.column0.begin(), r.column0.end());
    EXPECT_EQ(c.notifies(), r.notifies);
  }
}

// Three selections in a row, each fed the result of the one before: a job, a group row, then
// nothing. `previous_job_level` looks back one step only.
TEST(TreeCategories, KeepsThePreviousJobLevelAndClearsTheRest) {
  tree_categories before = evaluate_categories({}, true, L"Job", L"Backup Job", false);
  const tree_categories after = evaluate_categories(before, true, L"Media View", L"", false);
  EXPECT_TRUE(after.previous_job_level);
  EXPECT_FALSE(after.job_level);
  EXPECT_TRUE(after.media_view);
  // `after` had no job selected, so the previous flag drops here even though the selection before
  // that was a job.
  const tree_categories none = evaluate_categories(after, false, L"", L"", false);
  EXPECT_FALSE(none.previous_job_level);
  EXPECT_FALSE(none.notifies());
}

}  // namespace
}  // namespace qr::desktop
