// Adding rows: the path hierarchy (drive roots, share roots, missing ancestors), states taken
// from the parent, special items, stand-alone rows, second handles, list-index resets and
// the disaster-recovery paths.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selection/qrselection.h"
#include "selection/tests/selection_fixture.h"

namespace qr::selection::testing {
namespace {

// The case table fills these fields by position: {"C:\\n", 1, 1, 0, 0, 1} is a folder with wanted
// state 1, file type 0, not stand-alone, not selectable, and expected result 1. A field inserted
// in the middle would silently shift the meaning of the existing entries.
struct step {
  std::string path;
  int folder = 1;
  int wanted = 1;
  int file_type = 0;
  int standalone = 0;
  int not_selectable = 0;
  int result = 1;
};

// The parent is given as a path, not an id, because ids depend on how many rows a case has already
// added.
struct expected_row {
  std::string path;
  std::string parent;  // empty: top-level
  std::string name;
  int state;
};

// Only the rows listed here are looked up after the steps. A row left out is not reported, so an
// empty list, as in the refused special item, leaves the step's result as the sole check.
struct insert_case {
  const char* title;
  std::vector<step> steps;
  std::vector<expected_row> rows;
};

// Each case starts from an empty table, so its steps must add whatever they rely on or expect the
// insertion to supply it. One step for C:\a\b\file.txt, for example, returns 1 yet leaves four
// rows: the file and its three ancestors. States are the final ones: below C: in state 2, a row
// wanted with 1 ends as 2, or as 5 when it is not selectable.
std::vector<insert_case> cases() {
  return {
      {"a drive root and a folder below it",
       {{"C:"}, {"C:\\dir"}},
       {{"C:", "", "C:", 1}, {"C:\\dir", "C:", "dir", 1}}},
      {"a file whose folders are missing gets them",
       {{"C:\\a\\b\\file.txt", 0}},
       {{"C:", "", "C:", 1}, {"C:\\a", "C:", "a", 1}, {"C:\\a\\b", "C:\\a", "b", 1},
        {"C:\\a\\b\\file.txt", "C:\\a\\b", "file.txt", 1}}},
      {"a folder whose parent is missing is not left at the top",
       {{"D:"}, {"D:\\x\\y"}},
       {{"D:\\x", "D:", "x", 1}, {"D:\\x\\y", "D:\\x", "y", 1}}},
      {"a share root and the folders below it",
       {{"\\\\srv\\share"}, {"\\\\srv\\share\\dir"}, {"\\\\srv\\share\\dir\\f", 0}},
       {{"\\\\srv\\share", "", "\\\\srv\\share", 1},
        {"\\\\srv\\share\\dir", "\\\\srv\\share", "dir", 1},
        {"\\\\srv\\share\\dir\\f", "\\\\srv\\share\\dir", "f", 1}}},
      {"a share root does not take in a longer share name",
       {{"\\\\srv\\sh"}, {"\\\\srv\\share2"}},
       {{"\\\\srv\\share2", "", "\\\\srv\\share2", 1}}},
      {"two files that differ only in case keep two rows",
       {{"C:"}, {"C:\\Dir"}, {"C:\\Dir\\File", 0}, {"C:\\Dir\\file", 0}},
       {{"C:\\Dir\\File", "C:\\Dir", "File", 1}, {"C:\\Dir\\file", "C:\\Dir", "file", 1}}},
      {"rows below a checked folder are checked, not-selectable ones stay so",
       {{"C:", 1, 2}, {"C:\\f", 0, 1}, {"C:\\d", 1, 1}, {"C:\\n", 1, 1, 0, 0, 1}},
       {{"C:", "", "C:", 2}, {"C:\\f", "C:", "f", 2}, {"C:\\d", "C:", "d", 2},
        {"C:\\n", "C:", "n", 5}}},
      {"a wanted state 3 leaves the state empty",
       {{"C:"}, {"C:\\p", 1, 3}},
       {{"C:\\p", "C:", "p", 0}}},
      {"special items: the system-state root and an item below it",
       {{"System State", 1, 1, 4}, {"Registry", 0, 1, 4}, {"Program Database", 1, 1, 5}},
       {{"System State", "", "System State", 1}, {"Registry", "System State", "Registry", 1},
        {"Program Database", "", "Program Database", 1}}},
      {"a special item before its root is refused",
       {{"Registry", 0, 1, 4, 0, 0, -1}},
       {}},
      {"a stand-alone row is top-level under its whole path",
       {{"C:"}, {"C:\\Users\\me\\Desktop", 1, 1, 0, 1}},
       {{"C:\\Users\\me\\Desktop", "", "C:\\Users\\me\\Desktop", 1}}},
      {"an existing path is not added again",
       {{"C:"}, {"C:", 1, 1, 0, 0, 0, 0}},
       {{"C:", "", "C:", 1}}},
  };
}

class rows_test : public selection_test {
 protected:
  // Goes from path to id, from id to parent id, and back to a path. The result is empty for a
  // top-level row and also when the parent lookup fails, so a caller must first make sure that the
  // row exists; InsertionCases does this with GetTableItem.
  static std::string parent_of(const std::string& path, int table) {
    int id = GetFileID(path.c_str(), table), parent = -1;
    if (GetParentFileID(id, parent, table) != 1 || parent == 0) return {};
    std::string out;
    GetFilePath2(parent, out, table);
    return out;
  }
};

TEST_F(rows_test, InsertionCases) {
  // Both trees must give the same hierarchy and states, so the whole list runs once on each.
  for (int table : {0, 1}) {
    for (const insert_case& c : cases()) {
      SCOPED_TRACE(std::string(c.title) + (table ? " (restore tree)" : " (backup tree)"));
      // Without this, ancestors left by the previous case would satisfy a case that expects them
      // to be created.
      ASSERT_EQ(ClearTable(table), 1);
      for (const step& s : c.steps) {
        int state = s.wanted;
        EXPECT_EQ(AddFilesRecord(s.path.c_str(), s.folder, 0, 0, -1, state, 0, s.standalone,
                                 s.not_selectable, table, s.file_type, 0, 0),
                  s.result)
            << s.path;
      }
      for (const expected_row& r : c.rows) {
        SCOPED_TRACE(r.path);
        TableInfo info;
        // Path and table are the lookup key and the call fills in the rest. The path is compared
        // again afterwards because a lookup can also match ignoring case: asking for C:\Dir\file
        // must not bring back C:\Dir\File.
        info.path = r.path;
        info.table = table;
        ASSERT_EQ(GetTableItem(info), 1);
        EXPECT_EQ(info.path, r.path);
        EXPECT_EQ(info.fileName, r.name);
        EXPECT_EQ(info.cbState, r.state);
        EXPECT_EQ(parent_of(r.path, table), r.parent);
      }
    }
  }
}

// An exact spelling wins over a match that ignores case, and only when no row has the exact
// spelling does the earliest matching row answer. C:\DIR\FILE therefore finds File, which was
// added before file.
TEST_F(rows_test, CaseVariantsFindTheExactRowFirst) {
  ASSERT_EQ(add("C:", true), 1);
  ASSERT_EQ(add("C:\\Dir", true), 1);
  ASSERT_EQ(add("C:\\Dir\\File", false), 1);
  ASSERT_EQ(add("C:\\Dir\\file", false), 1);
  EXPECT_NE(GetFileID("C:\\Dir\\File", 0), GetFileID("C:\\Dir\\file", 0));
  EXPECT_EQ(GetFileID("C:\\DIR\\FILE", 0), GetFileID("C:\\Dir\\File", 0));  // first in order
  EXPECT_EQ(IsDirectory("c:\\dir", 0), 1);
  EXPECT_EQ(IsDirectory("C:\\Dir\\file", 0), 0);
}

// The rows of a folder come one call after another, and each takes what it needs of its
// parent from the one before it: a check between them, or a folder added whose path the
// parent's lookup now finds first, must show in the rows that follow.
TEST_F(rows_test, RowsAddedInTurnFollowWhatChangedBetweenThem) {
  ASSERT_EQ(add("C:", true), 1);
  ASSERT_EQ(add("C:\\d", true), 1);
  ASSERT_EQ(add("C:\\d\\a", false), 1);
  EXPECT_EQ(state_of("C:\\d\\a"), 1);
  // The folder's state changes between two of its children. The second child is wanted with 1 but
  // must come out as 2, which fails if the parent's state is remembered from the first child.
  check("C:\\d");
  ASSERT_EQ(add("C:\\d\\b", false), 1);
  EXPECT_EQ(state_of("C:\\d\\b"), 2);
  EXPECT_GT(GetFileID("C:\\d\\b", 0), GetFileID("C:\\d\\a", 0));

  ASSERT_EQ(add("C:\\Dir", true), 1);
  ASSERT_EQ(add("C:\\dir\\x", false), 1);  // found ignoring case: below C:\Dir
  ASSERT_EQ(add("C:\\dir", true), 1);
  ASSERT_EQ(add("C:\\dir\\y", false), 1);  // its own folder now
  // Adding C:\dir does not move rows that already exist: x keeps the parent it was given, while y,
  // added later, goes below the exact match.
  EXPECT_EQ(parent_of("C:\\dir\\x", 0), "C:\\Dir");
  EXPECT_EQ(parent_of("C:\\dir\\y", 0), "C:\\dir");
  std::vector<int> ids;
  for (const char* p :
       {"C:", "C:\\d", "C:\\d\\a", "C:\\d\\b", "C:\\Dir", "C:\\dir\\x", "C:\\dir", "C:\\dir\\y"})
    ids.push_back(GetFileID(p, 0));
  // The paths are listed in the order they were added, so their ids must rise by exactly one. A
  // gap would mean that some call used up an id or added a row of its own.
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i], ids[i - 1] + 1) << i;
}

// A row holds one handle and, on the backup tree, one alias. Adding an existing path returns 0 but
// may still store its handle: here 5 is the first, 6 becomes the alias and 7 is dropped.
TEST_F(rows_test, ASecondHandleIsStoredOnceAndOnlyOnTheBackupTree) {
  ASSERT_EQ(add("C:", true, 0, 5), 1);
  ASSERT_EQ(add("C:", true, 0, 6), 0);
  ASSERT_EQ(add("C:", true, 0, 7), 0);
  uint32_t alias = 0;
  ASSERT_EQ(GetAliasHTreeItem("C:", alias), 1);
  EXPECT_EQ(alias, 6u);
  std::string path;
  EXPECT_EQ(GetFilePath(6, path, 0), 1);
  EXPECT_EQ(path, "C:");
  EXPECT_EQ(GetFilePath(7, path, 0), -1);

  // The restore table has no alias column, so the second handle cannot be found there and the
  // first stays in place.
  ASSERT_EQ(add("C:", true, 1, 5), 1);
  ASSERT_EQ(add("C:", true, 1, 6), 0);
  EXPECT_EQ(GetFilePath(6, path, 1), -1);
  uint32_t handle = 0;
  ASSERT_EQ(GetHTreeItem2("C:", handle, 1), 1);
  EXPECT_EQ(handle, 5u);

  // This row is added with handle 0, which counts as none. The three calls below all return 1,
  // even the one whose handle is not kept, so only the lookups by handle tell them apart.
  ASSERT_EQ(add("D:", true), 1);
  ASSERT_EQ(AddAliasHTreeItem("D:", 20), 1);  // no handle yet: the first one
  ASSERT_EQ(AddAliasHTreeItem("D:", 21), 1);
  ASSERT_EQ(AddAliasHTreeItem("D:", 22), 1);
  EXPECT_EQ(GetFileID2(20, 0), GetFileID("D:", 0));
  EXPECT_EQ(GetFileID2(21, 0), GetFileID("D:", 0));
  EXPECT_EQ(GetFileID2(22, 0), 0);
}

// The fifth argument is the list index. C: and C:\a hold 3 and 4 until C:\b arrives with 0; that
// resets the others to -1, so indexes of an earlier list cannot be mistaken for the new one's.
TEST_F(rows_test, ListIndexZeroStartsANewList) {
  int state = 1;
  ASSERT_EQ(AddFilesRecord("C:", 1, 0, 0, 3, state, 0, 0, 0, 0, 0, 0, 0), 1);
  ASSERT_EQ(AddFilesRecord("C:\\a", 1, 0, 0, 4, state, 0, 0, 0, 0, 0, 0, 0), 1);
  ASSERT_EQ(AddFilesRecord("C:\\b", 1, 0, 0, 0, state, 0, 0, 0, 0, 0, 0, 0), 1);
  int32_t index = 99;
  ASSERT_EQ(GetIListItem("C:", index, 0), 1);
  EXPECT_EQ(index, -1);
  ASSERT_EQ(GetIListItem("C:\\a", index, 0), 1);
  EXPECT_EQ(index, -1);
  ASSERT_EQ(GetIListItem("C:\\b", index, 0), 1);
  EXPECT_EQ(index, 0);
}

// The last argument of AddFilesRecord marks the row as an only child. The parent's totals must be
// stored before the child is added, since they are taken at insertion. Mind the argument order:
// UpdateFileTotals takes bytes before files, while GetFileStatistics returns files before bytes.
TEST_F(rows_test, AnOnlyChildTakesItsParentsTotals) {
  ASSERT_EQ(add("C:", true), 1);
  ASSERT_EQ(UpdateFileTotals("C:", 1234, 5, 0, 0), 1);
  int state = 1;
  ASSERT_EQ(AddFilesRecord("C:\\only", 0, 0, 0, -1, state, 0, 0, 0, 0, 0, 0, 1), 1);
  int64_t files = 0, bytes = 0;
  ASSERT_EQ(GetFileStatistics("C:\\only", files, bytes, true, 0), 1);
  EXPECT_EQ(files, 5);
  EXPECT_EQ(bytes, 1234);
}

TEST_F(rows_test, DisasterRecoveryPathsComeWithTheirAncestors) {
  ASSERT_EQ(AddDRPaths("C:\\Windows\\System32", "C:\\Boot"), 1);
  for (const char* p : {"C:", "C:\\Windows", "C:\\Windows\\System32", "C:\\Boot"})
    EXPECT_NE(GetFileID(p, 0), 0) << p;
  // Set to the opposite of the expected answer, so a call that leaves it untouched is noticed.
  bool all = true;
  ASSERT_EQ(IsDRBkp(all), 1);
  EXPECT_FALSE(all);
  ASSERT_EQ(SelectAll(0), 1);
  ASSERT_EQ(IsDRBkp(all), 1);
  EXPECT_TRUE(all);
  EXPECT_EQ(SetDRInd("C:\\nowhere"), -1);
}

// The row keeps its id under the new path, so children that refer to it by parent id stay
// attached. The old path must stop matching at once, which is also why the second call fails.
TEST_F(rows_test, UpdatePathMovesTheRowsPathAndHash) {
  ASSERT_EQ(add("C:", true), 1);
  ASSERT_EQ(add("C:\\old", true), 1);
  const int id = GetFileID("C:\\old", 0);
  ASSERT_EQ(UpdatePath("C:\\old", "C:\\new"), 1);
  EXPECT_EQ(GetFileID("C:\\new", 0), id);
  EXPECT_EQ(GetFileID("C:\\old", 0), 0);
  EXPECT_EQ(UpdatePath("C:\\old", "C:\\x"), -1);
}

}  // namespace
}  // namespace qr::selection::testing
