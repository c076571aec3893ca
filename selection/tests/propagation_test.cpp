// Checking and unchecking: the states of the item, its subtree and its ancestors, the job's
// path list that follows, the upward walk of list clicks, and the work marks left behind.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/xbase/codes.h"
#include "platform/xbase/table.h"
#include "selection/qrselection.h"
#include "selection/tests/selection_fixture.h"

namespace qr::selection::testing {
namespace {

// C: > d > (f1, f2, sub > g, ns [not selectable] > h), each folder with a tree handle.
const std::vector<std::string> tree_paths = {"C:",        "C:\\d",      "C:\\d\\f1",
                                             "C:\\d\\f2", "C:\\d\\sub", "C:\\d\\sub\\g",
                                             "C:\\d\\ns", "C:\\d\\ns\\h"};

// One click of a case. The field others is passed on for an uncheck and ignored for a check.
struct action {
  char what;  // 'c' check, 'u' uncheck
  std::string path;
  int others = 0;
};

// The states name just the rows worth looking at, but the list is compared whole and in order, so
// an extra or misplaced path fails the case.
struct propagation_case {
  const char* title;
  std::vector<action> actions;
  std::vector<std::pair<std::string, int>> states;
  std::vector<std::pair<std::string, int>> list;  // path, exclusion
};

// States are 1 unchecked, 2 checked, 3 checked with exclusions, 4 partly selected and 5 not
// selectable. A folder in state 3 keeps its own entry and the exceptions are listed with flag 1;
// one in state 4 has no entry and its selected children are listed instead. In the last case d
// drops to 4 inside the included C:, so f1 and sub must be excluded one by one, while ns, in state
// 5, is not listed.
std::vector<propagation_case> cases() {
  return {
      {"checking a folder checks what lies below, except a not-selectable folder",
       {{'c', "C:\\d"}},
       {{"C:", 4}, {"C:\\d", 2}, {"C:\\d\\f1", 2}, {"C:\\d\\sub\\g", 2}, {"C:\\d\\ns", 5},
        {"C:\\d\\ns\\h", 1}},
       {{"C:\\d", 0}}},
      {"unchecking one file of a checked folder excludes it",
       {{'c', "C:\\d"}, {'u', "C:\\d\\f1", 0}},
       {{"C:\\d", 3}, {"C:\\d\\f1", 1}, {"C:\\d\\f2", 2}},
       {{"C:\\d", 0}, {"C:\\d\\f1", 1}}},
      {"checking one file of an unchecked folder selects it alone",
       {{'c', "C:\\d\\f1"}},
       {{"C:", 4}, {"C:\\d", 4}, {"C:\\d\\f1", 2}, {"C:\\d\\f2", 1}},
       {{"C:\\d\\f1", 0}}},
      {"re-checking the last excluded file checks the folder whole again",
       {{'c', "C:\\d"}, {'u', "C:\\d\\f1", 1}, {'c', "C:\\d\\f1"}},
       {{"C:\\d", 2}, {"C:\\d\\f1", 2}},
       {{"C:\\d", 0}}},
      {"re-checking one of two excluded files keeps the exclusions",
       {{'c', "C:\\d"}, {'u', "C:\\d\\f1", 1}, {'u', "C:\\d\\f2", 1}, {'c', "C:\\d\\f1"}},
       {{"C:\\d", 3}, {"C:\\d\\f1", 2}, {"C:\\d\\f2", 1}},
       {{"C:\\d", 0}, {"C:\\d\\f2", 1}}},
      {"unchecking a child of an unchecked folder leaves the folder alone",
       {{'u', "C:\\d\\f1", 0}},
       {{"C:", 1}, {"C:\\d", 1}, {"C:\\d\\f1", 1}},
       {}},
      {"a checked drive is one inclusion",
       {{'c', "C:"}},
       {{"C:", 2}, {"C:\\d\\sub\\g", 2}, {"C:\\d\\ns", 5}},
       {{"C:", 0}}},
      {"a not-selectable folder changes nothing",
       {{'c', "C:\\d\\ns"}, {'u', "C:\\d\\ns", 0}},
       {{"C:\\d\\ns", 5}, {"C:\\d", 1}, {"C:\\d\\ns\\h", 1}},
       {}},
      {"exclusions inside exclusions",
       {{'c', "C:"}, {'u', "C:\\d\\f1", 1}, {'u', "C:\\d\\sub\\g", 0}},
       {{"C:", 3}, {"C:\\d", 3}, {"C:\\d\\sub", 3}},
       {{"C:", 0}, {"C:\\d\\f1", 1}, {"C:\\d\\sub\\g", 1}}},
      {"a partly selected folder inside an included one is narrowed",
       {{'c', "C:"}, {'u', "C:\\d", 1}, {'c', "C:\\d\\f2"}},
       {{"C:", 3}, {"C:\\d", 4}, {"C:\\d\\f1", 1}, {"C:\\d\\f2", 2}},
       {{"C:", 0}, {"C:\\d\\f1", 1}, {"C:\\d\\f2", 0}, {"C:\\d\\sub", 1}}},
  };
}

// Helpers that build the same tree in either table, read its job list and look into the table file
// for leftover marks.
class propagation_test : public selection_test {
 protected:
  // Folders get handles in the order of tree_paths: C: 1, d 2, sub 3, ns 4. Files get 0. The tests
  // use these numbers directly, so a folder inserted earlier in the list shifts them.
  static void build_tree(int table) {
    ASSERT_EQ(ClearTable(table), 1);
    uint32_t handle = 0;
    for (const std::string& p : tree_paths) {
      // A path counts as a file if it contains a dot or ends in 1, 2, g or h. A new entry in
      // tree_paths has to fit this rule, or it is added as the wrong kind.
      const bool folder = p.find('.') == std::string::npos && p.back() != '1' &&
                          p.back() != '2' && p.back() != 'g' && p.back() != 'h';
      // The last argument makes ns the one row that cannot be selected.
      ASSERT_EQ(add(p, folder, table, folder ? ++handle : 0, 1, p == "C:\\d\\ns"), 1) << p;
    }
  }

  static std::vector<std::pair<std::string, int>> backup_list() {
    std::vector<std::pair<std::string, int>> out;
    std::string path;
    int32_t handle = 0;
    int exclude = 0;
    int64_t files = 0, bytes = 0;
    while (GetPathsForBkp(path, handle, exclude, files, bytes) == 1) out.push_back({path, exclude});
    return out;
  }

  // The restore counterpart of backup_list. This call needs no catalogue and no totals beforehand,
  // so the same cases can run on both tables.
  static std::vector<std::pair<std::string, int>> restore_list() {
    std::vector<std::pair<std::string, int>> out;
    std::string path;
    int exclude = 0;
    int64_t files = 0, bytes = 0;
    while (GetPathsForRestore2("", path, exclude, files, bytes) == 1)
      out.push_back({path, exclude});
    return out;
  }

  // Every work mark of the table is 0.
  void expect_work_marks_clear(int table) {
    // Opens the table file itself, so it checks what has been stored there after the calls and not
    // what they return.
    xbase::table t;
    ASSERT_EQ(t.open(state_folder() / (table ? "RestoreTreeTable.dbf" : "BackupTreeTable.dbf")),
              xbase::code::success);
    for (int rc = t.top(); rc == xbase::code::success; rc = t.skip()) {
      for (const char* mark : {"CHK_ID_IND", "COMPL_IND", "INCL_IND", "EXCL_IND"}) {
        // Starts at -1 so that a mark that could not be read fails the comparison instead of
        // passing as 0.
        int64_t v = -1;
        t.get_integer(mark, v);
        EXPECT_EQ(v, 0) << mark << " of row " << t.recno();
      }
    }
  }
};

// Runs the cases once per table, since both trees must follow the same rules. The tree is rebuilt
// for each case, so no case depends on the one before.
TEST_F(propagation_test, Cases) {
  for (int table : {0, 1}) {
    for (const propagation_case& c : cases()) {
      SCOPED_TRACE(std::string(c.title) + (table ? " (restore tree)" : " (backup tree)"));
      build_tree(table);
      for (const action& a : c.actions) {
        // Starts at -1 because the expected value is 0; the call has to write it.
        int changed = -1;
        uint32_t handle = 0;
        bool refresh = true;
        if (a.what == 'c')
          OnCheck(a.path.c_str(), 0, changed, handle, refresh, 0, 0, table);
        else
          OnUncheck(a.path.c_str(), 0, a.others, changed, handle, refresh, 0, 0, table);
        EXPECT_EQ(changed, 0);
      }
      for (const auto& [path, expected] : c.states) EXPECT_EQ(state_of(path, table), expected) << path;
      EXPECT_EQ(table ? restore_list() : backup_list(), c.list);
      expect_work_marks_clear(table);
    }
  }
}

// The result of OnCheck does not tell success from failure by itself: -1 comes back for an unknown
// path and also for the top-level C:, which does get checked, as the state of f1 proves.
TEST_F(propagation_test, ResultsOfCheckAndUncheck) {
  build_tree(0);
  int changed = 0;
  uint32_t handle = 0;
  bool refresh = false;
  EXPECT_EQ(OnCheck("C:\\nowhere", 0, changed, handle, refresh, 0, 0, 0), -1);
  EXPECT_EQ(OnCheck("C:", 0, changed, handle, refresh, 0, 0, 0), -1);  // top-level: checked
  EXPECT_EQ(state_of("C:\\d\\f1"), 2);
  EXPECT_EQ(OnUncheck("C:\\d\\f1", 0, 1, changed, handle, refresh, 0, 0, 0), 0);
  // The 1 after refresh ends the work at the clicked item. The result is then 1 instead of 0, and
  // the ancestors are left to the caller, as in the upward walk of the next test.
  EXPECT_EQ(OnUncheck("C:\\d\\f2", 0, 1, changed, handle, refresh, 1, 0, 0), 1);  // stopped
  EXPECT_EQ(state_of("C:\\d\\f2"), 1);
  EXPECT_EQ(state_of("C:\\d"), 3);  // the stopped call did not reach the folder
}

// Follows a click that stops at the item: the caller carries the change upward itself, one folder
// per call, using the handle each call hands back.
TEST_F(propagation_test, TheUpwardWalkOfAListClickVisitsEveryAncestor) {
  build_tree(0);
  int changed = 0;
  uint32_t handle = 0, next = 0;
  bool refresh = false;
  ASSERT_EQ(OnCheck("C:\\d\\sub\\g", 1, changed, handle, refresh, 1, 0, 0), 1);
  std::vector<uint32_t> visited;
  for (uint32_t h = 3; h != 0;) {  // the handle of C:\d\sub
    visited.push_back(h);
    // Reset on each round so that a handle left from the previous step cannot be followed again. A
    // result other than 1, or a handle of 0, ends the loop.
    next = 0;
    h = UpdateTableUpward(h, 0, next, refresh, 0) == 1 ? next : 0;
  }
  // Handles 3, 2 and 1 are sub, d and C:, from the nearest folder up to the drive.
  EXPECT_EQ(visited, (std::vector<uint32_t>{3, 2, 1}));
  for (const char* p : {"C:", "C:\\d", "C:\\d\\sub"}) EXPECT_EQ(state_of(p), 4) << p;
  // A folder partly selected without its entry stays so.
  EXPECT_EQ(UpdateTableUpward(1, 1, next, refresh, 0), 0);
}

TEST_F(propagation_test, ChangedRowsAreReadOnceAndTheirMarksCleared) {
  build_tree(0);
  std::string path;
  int state = 0, apply = 0, find = 0;
  uint32_t handle = 0, alias = 0;
  int32_t list = 0;
  // Reads away whatever building the tree has marked, so that the rows seen later come from the
  // check alone.
  while (GetChanged(path, state, handle, alias, list, apply, find, 0) == 1) {
  }
  int changed = 0;
  bool refresh = false;
  ASSERT_EQ(OnCheck("C:\\d", 0, changed, handle, refresh, 0, 0, 0), 1);
  std::vector<std::string> seen;
  ASSERT_EQ(GetChanged(path, state, handle, alias, list, apply, find, 0), 1);
  seen.push_back(path);
  while (GetChanged(path, state, handle, alias, list, apply, find, 0) == 1) seen.push_back(path);
  // C: is included because its state went from 1 to 4. ns and the file below it are absent, since
  // the check passes them by. The rows come in the order they were added.
  EXPECT_EQ(seen, (std::vector<std::string>{"C:", "C:\\d", "C:\\d\\f1", "C:\\d\\f2", "C:\\d\\sub",
                                            "C:\\d\\sub\\g"}));
  // The round has been read to its end, so its marks are gone and a new one finds nothing.
  EXPECT_EQ(GetChanged(path, state, handle, alias, list, apply, find, 0), 0);
  // Broken off early: the marks stay for the next round.
  ASSERT_EQ(SetToChanged("C:\\d\\f1", 0), 1);
  ASSERT_EQ(SetToChanged("C:\\d\\f2", 0), 1);
  // An unknown path gives 0 here, not the -1 that OnCheck returns.
  EXPECT_EQ(SetToChanged("C:\\nowhere", 0), 0);
  ASSERT_EQ(GetChanged(path, state, handle, alias, list, apply, find, 0), 1);
  EXPECT_EQ(path, "C:\\d\\f1");
  ASSERT_EQ(GetChanged(path, state, handle, alias, list, apply, find, 0), 1);
  ASSERT_EQ(GetChanged(path, state, handle, alias, list, apply, find, 0), 0);
}

// Runs the calls that change a whole table and looks at ns after each, which must stay in state 5.
TEST_F(propagation_test, WholeTableOperationsLeaveNotSelectableRowsAlone) {
  build_tree(0);
  ASSERT_EQ(SelectAll(0), 1);
  // The row in state 5 does not count against this answer; otherwise a tree holding one could
  // never be reported as fully selected.
  EXPECT_EQ(IsAllSelected(0), 1);
  EXPECT_EQ(state_of("C:\\d\\ns"), 5);
  EXPECT_EQ(IsSelectedDirectory(2, 0), 1);
  ASSERT_EQ(ClearState(0), 1);
  EXPECT_EQ(ItemsChecked(0), 0);
  EXPECT_EQ(state_of("C:\\d\\ns"), 5);
  EXPECT_EQ(state_of("C:\\d"), 1);
  ASSERT_EQ(SelectAll(0), 1);
  // Takes no table argument, unlike ClearState, and leaves the backup tree without a checked row.
  ASSERT_EQ(ClearChecks(), 1);
  EXPECT_EQ(ItemsChecked(0), 0);
  EXPECT_EQ(state_of("C:\\d\\ns"), 5);
}

// On disk the folder holds a.txt, b.txt and inner, but the table knows only the folder and a.txt.
// While the folder is checked as a whole that is enough; once it is partly selected, its other
// entries need rows of their own to show as unchecked.
TEST_F(propagation_test, AFolderThatLosesItsEntryListsItsDiskEntries) {
  const std::filesystem::path folder = work() / "disk";
  std::filesystem::create_directories(folder / "inner");
  for (const char* f : {"a.txt", "b.txt"}) std::ofstream(folder / f) << "x";
  const std::string root = windows_path(work());
  const std::string dir = windows_path(folder);
  // The later paths are built from this one, so the test ends here if the folder has no Windows
  // form.
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(add(dir, true, 0, 7), 1);
  ASSERT_EQ(add(dir + "\\a.txt", false), 1);
  int changed = 0;
  uint32_t handle = 0;
  bool refresh = false;
  ASSERT_EQ(OnCheck(dir.c_str(), 0, changed, handle, refresh, 0, 0, 0), 1);
  // The folder gives up its own entry: its unlisted entries become unchecked rows.
  uint32_t next = 0;
  EXPECT_EQ(UpdateTableUpward(7, 0, next, refresh, 0), 1);
  // Rows were added below the folder, so whoever displays it has to read it again.
  EXPECT_TRUE(refresh);
  EXPECT_EQ(state_of(dir), 4);
  EXPECT_EQ(state_of(dir + "\\b.txt"), 1);
  EXPECT_EQ(IsDirectory((dir + "\\inner").c_str(), 0), 1);
  // The existing row keeps its checked state; only the missing entries are added as unchecked.
  EXPECT_EQ(state_of(dir + "\\a.txt"), 2);
}

}  // namespace
}  // namespace qr::selection::testing
