/*
 * Clicks check boxes through toggle_check and judges the result by the table file on disk, not by
 * the return value alone. A click hands in the state the table holds at that moment, and the
 * states are read afresh afterwards. The list of changed rows is shared by the calls, so a test
 * drains it with take_changed_rows before the click it wants to judge. Further tests cover the
 * guard on special roots, the excluded paths, lookup by exact case and the restore mode setting.
 */
#include "desktop/backup/check_toggle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "desktop/backup/directory_guard.h"
#include "desktop/backup/tests/backup_fixture.h"
#include "desktop/backup/tree_rows.h"
#include "desktop/harness/gui_probe.h"
#include "platform/fs/special_folders.h"
#include "platform/registry/reg_key.h"
#include "selection/selection_codes.h"

namespace qr::desktop {
namespace {

using namespace selection;

// C:\data holding a.txt, b.txt and the case-distinct folders Photos and photos, each recorded
// as the list records them; clicks are made through toggle_check and the states read back
// from the backup table with dbfread.
class check_toggle_test : public testing::backup_fixture {
 protected:
  // The base set-up must run first, since it maps C: and opens the tables that record() writes to.
  // Parents are recorded before their children. Photos and photos are two folders only on a file
  // system that tells case apart.
  void SetUp() override {
    backup_fixture::SetUp();
    make("c/data/Photos");
    make("c/data/photos");
    write(c_ + "/data/a.txt", "a");
    write(c_ + "/data/b.txt", "b");
    uint32_t id = 1;
    for (const char* p : {"C:\\", "C:\\data", "C:\\data\\Photos", "C:\\data\\photos",
                          "C:\\data\\a.txt", "C:\\data\\b.txt"})
      record(p, id++);
  }
  // A negative result means failure. The assertion leaves only this helper, so the calling test
  // goes on after it.
  void record(const std::string& path, uint32_t id) {
    item_record r;
    r.path = path;
    r.tree_item = id;
    ASSERT_GE(record_item(r, 0, {}), 0) << path;
  }
  // A special root or a system-state component (state 5), as the tree records them.
  static void record_special(const std::string& path, bool not_selectable) {
    item_record r;
    r.path = path;
    r.special = true;
    r.not_selectable = not_selectable;
    r.list_item = not_selectable ? 0 : -1;
    ASSERT_EQ(record_item(r, 0, {}), 1) << path;
  }
  // The states of the rows as dbfread reads them, by path.
  std::map<std::string, int> states() const {
    std::map<std::string, int> out;
    const auto table = std::filesystem::path(c_) / "state/quorkeeper/BackupTreeTable.dbf";
    for (const std::string& row : gui_test::table_rows(table.string(), {"FILE_PTH", "CB_STATE"})) {
      // The state follows the last bar, so a row "C:\data\a.txt|2" gives the state 2 for that
      // path.
      const size_t bar = row.rfind('|');
      if (bar != std::string::npos) out[row.substr(0, bar)] = std::stoi(row.substr(bar + 1));
    }
    return out;
  }
  toggle_result click(const std::string& path, bool from_list = true) {
    toggle_request r;
    r.path = path;
    r.from_list = from_list;
    // The trailing backslash is cut to match the table's keys. A path without a row gives 0 here,
    // because operator[] adds an empty entry to the temporary map.
    r.shown = states()[without_trailing_backslash(path)];
    return toggle_check(r, [](uint32_t) { return 0; });
  }
};

TEST_F(check_toggle_test, Scenarios) {
  struct step {
    const char* path;
    std::map<std::string, int> expected;  // the rows the step is judged by
  };
  // The steps of a scenario build on each other: in the second, the first click sets C:\data and
  // its children to 2, and the click on a.txt then takes that file to 1 and the folder to 3 while
  // b.txt stays at 2.
  const struct {
    const char* name;
    std::vector<step> steps;
  } scenarios[] = {
      {"tick a folder: its children become 2",
       {{"C:\\data",
         {{"C:\\data", 2},
          {"C:\\data\\a.txt", 2},
          {"C:\\data\\b.txt", 2},
          {"C:\\data\\Photos", 2},
          {"C:\\data\\photos", 2}}}}},
      {"untick one file: the folder becomes 3",
       {{"C:\\data", {{"C:\\data", 2}}},
        {"C:\\data\\a.txt", {{"C:\\data", 3}, {"C:\\data\\a.txt", 1}, {"C:\\data\\b.txt", 2}}}}},
      {"tick one file in an unticked folder: its ancestors become 4",
       {{"C:\\data\\b.txt", {{"C:\\data\\b.txt", 2}, {"C:\\data", 4}, {"C:", 4}}}}},
      {"untick one of two case-distinct folders",
       {{"C:\\data", {{"C:\\data", 2}}},
        {"C:\\data\\photos", {{"C:\\data\\photos", 1}, {"C:\\data\\Photos", 2}, {"C:\\data", 3}}}}},
  };
  for (const auto& s : scenarios) {
    ASSERT_EQ(ClearChecks(), 1);
    // Drops the changes made so far, so that the rows taken after a click belong to that click.
    take_changed_rows(0);
    for (const step& st : s.steps) {
      click(st.path);
      const std::map<std::string, int> now = states();
      for (const auto& [path, state] : st.expected)
        EXPECT_EQ(now.count(path) ? now.at(path) : -1, state) << s.name << ": " << path;
      // Every row the click changed comes back once to be redrawn, with its table state.
      for (const changed_row& r : take_changed_rows(0))
        EXPECT_EQ(now.at(r.path), r.state) << s.name << ": " << r.path;
      // Taking the rows also empties the list: a second call must bring nothing, or rows would be
      // redrawn again.
      EXPECT_TRUE(take_changed_rows(0).empty()) << s.name;
    }
  }
}

TEST_F(check_toggle_test, StateFiveIsLeftAlone) {
  record_special("System State", false);
  record_special("System State\\Registry", true);
  take_changed_rows(0);
  // The whole table is kept for comparison, so a refused click that disturbed the root or some
  // other row would be noticed too.
  const std::map<std::string, int> before = states();
  ASSERT_EQ(before.at("System State\\Registry"), check::not_selectable);
  const toggle_result r = click("System State\\Registry");
  EXPECT_EQ(r.outcome, toggle_outcome::unchanged);
  EXPECT_EQ(r.shown, check::not_selectable);
  EXPECT_EQ(states(), before);
  EXPECT_TRUE(take_changed_rows(0).empty());

  // The component follows its root: ticking the root keeps the component at 5.
  EXPECT_EQ(click("System State", false).outcome, toggle_outcome::checked);
  EXPECT_EQ(states().at("System State"), check::checked);
  EXPECT_EQ(states().at("System State\\Registry"), check::not_selectable);
}

TEST_F(check_toggle_test, DirectoryGuardRefusesTheSpecialRoots) {
  for (const char* p : {"System State", "Program Database"}) record_special(p, false);
  const struct {
    const char* path;
    bool restore_mode;
    toggle_outcome outcome;
    // How often the guard's callback must run. Both special roots are refused, but only System
    // State tells the user; in restore mode it can be ticked, and an ordinary folder is not held
    // back.
    int told;
  } cases[] = {{"System State", false, toggle_outcome::refused, 1},
               {"Program Database", false, toggle_outcome::refused, 0},
               {"System State", true, toggle_outcome::checked, 0},
               {"C:\\data", false, toggle_outcome::checked, 0}};
  for (const auto& c : cases) {
    ASSERT_EQ(ClearChecks(), 1);
    int told = 0;
    special_guard guard{true, c.restore_mode, [&] { ++told; }};
    toggle_request r;
    r.path = c.path;
    const toggle_result result = toggle_check(
        r, [](uint32_t) { return 0; }, guard);
    EXPECT_EQ(result.outcome, c.outcome) << c.path;
    EXPECT_EQ(told, c.told) << c.path;
    // A refused root stays at 1, unticked; an accepted path goes to 2.
    EXPECT_EQ(states().at(c.path), c.outcome == toggle_outcome::refused ? 1 : 2) << c.path;
  }
}

TEST_F(check_toggle_test, DeselectingAFileInATickedFolderExcludesIt) {
  // The folder is ticked as from the tree, the file unticked as from the list. The folder remains
  // selected, so the backup has to learn of a.txt as an exclusion.
  click("C:\\data", false);
  click("C:\\data\\a.txt");
  EXPECT_EQ(states().at("C:\\data"), check::partly_with_entry);
  std::vector<std::string> excluded;
  std::string path;
  int32_t item = 0;
  int exclude = 0;
  int64_t files = 0, bytes = 0;
  // Each call that returns 1 delivers one path, and any other result ends the walk. Entries with
  // exclude 0 are passed over.
  while (GetPathsForBkp(path, item, exclude, files, bytes) == 1)
    if (exclude != 0) excluded.push_back(path);
  EXPECT_EQ(excluded, std::vector<std::string>{"C:\\data\\a.txt"});
}

// The library finds "C:\data\A.txt" by a.txt's row, ignoring case; the controls must not.
TEST_F(check_toggle_test, ExactRowsOnly) {
  click("C:\\data\\a.txt");
  // Without this match in the wrong case, the zeros expected next would prove nothing about exact
  // comparison.
  ASSERT_NE(GetFileID("C:\\data\\A.txt", 0), 0);  // the library's own lookup
  EXPECT_EQ(exact_file_id("C:\\data\\A.txt", 0), 0);
  EXPECT_EQ(exact_row_state("C:\\data\\A.txt", 0), 0);
  EXPECT_EQ(exact_file_id("C:\\data\\a.txt", 0), GetFileID("C:\\data\\a.txt", 0));
  EXPECT_EQ(exact_row_state("C:\\data\\a.txt", 0), check::checked);
  // A recorded but unticked row gives check::unchecked, which differs from the 0 of a path without
  // an exact row.
  EXPECT_EQ(exact_row_state("C:\\data\\Photos", 0), check::unchecked);
}

// The directory service counts as stopped only when the platform says so.
TEST_F(check_toggle_test, DirectoryRestoreModeIsAPlatformSetting) {
  // Nothing is stored yet, and a missing setting must read as false. The key is created afterwards
  // under the fixture's own registry root.
  EXPECT_FALSE(directory_restore_mode());
  reg::key k;
  ASSERT_EQ(reg::key::create(reg::hive::local_machine, fs::platform_settings_key, k), reg::ok);
  // Any value but 0 counts as restore mode. The 0 between 1 and 3 shows that the setting is read
  // again at each call and not remembered.
  for (uint32_t mode : {1u, 0u, 3u}) {
    ASSERT_EQ(k.set_value(directory_restore_mode_value, reg::value::dword(mode)), reg::ok);
    EXPECT_EQ(directory_restore_mode(), mode != 0) << mode;
  }
}

}  // namespace
}  // namespace qr::desktop
