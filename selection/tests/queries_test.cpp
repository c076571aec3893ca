// The getters by path, handle, list index and identifier over one small tree, the
// whole-table questions and the child enumerations.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "selection/qrselection.h"
#include "selection/tests/selection_fixture.h"

namespace qr::selection::testing {
namespace {

// Asks one small tree about its rows, by path, handle, list index and identifier, and enumerates
// the children of a folder. The tree is built afresh before each test in a fixed order, which
// gives the identifiers 1 to 6 that the expected values use. An enumeration hands out one item per
// call and remembers its place between calls, so it has to be read to its end before another is
// started; the last tests show what happens otherwise.
class queries_test : public selection_test {
 protected:
  // C: (handle 1, list 0) > dir (handle 2, alias 9) > (B.txt, a.txt, Sub (handle 3), zfolder)
  void SetUp() override {
    selection_test::SetUp();
    int state = 1;
    // Calls the library directly because C: needs the list index 0, the fifth argument.
    ASSERT_EQ(AddFilesRecord("C:", 1, 0, 1, 0, state, 0, 0, 0, 0, 0, 0, 0), 1);
    ASSERT_EQ(add("C:\\dir", true, 0, 2), 1);
    // The path already has a row, so the result is 0 and no identifier is used up. The row keeps
    // handle 2, and 9 becomes its alias.
    ASSERT_EQ(add("C:\\dir", true, 0, 9), 0);
    ASSERT_EQ(add("C:\\dir\\B.txt", false), 1);
    // Added as checked, with the state given directly. The folder above is not updated by this and
    // stays at 1, which the getter cases rely on.
    ASSERT_EQ(add("C:\\dir\\a.txt", false, 0, 0, 2), 1);
    ASSERT_EQ(add("C:\\dir\\Sub", true, 0, 3), 1);
    // A checked folder without a tree handle, so enumerations by handle must pass it over.
    ASSERT_EQ(add("C:\\dir\\zfolder", true, 0, 0, 2), 1);
  }
};

// A getter's result and its output are packed into one number, result times 100 plus output: 103
// means result 1 and handle 3.
struct getter_case {
  const char* title;
  std::function<int()> call;
  int expected;
};

// Shows how the answers differ between calls. Paths are found whatever their case, an unknown path
// has identifier 0, and an unknown handle makes GetFilePath return -1. IsChecked and
// AreChildrenChecked answer 0 for yes; 1 means no, and for IsChecked also that there is no such
// row.
TEST_F(queries_test, Getters) {
  uint32_t handle = 0;
  int32_t list = 0;
  int state = 0, id = 0;
  std::string path;
  const std::vector<getter_case> cases = {
      {"GetFileID", [] { return GetFileID("c:\\DIR", 0); }, 2},
      {"GetFileID unknown", [] { return GetFileID("C:\\none", 0); }, 0},
      {"GetHTreeItem2", [&] { return GetHTreeItem2("C:\\dir\\sub", handle, 0) * 100 + int(handle); }, 103},
      {"GetAliasHTreeItem", [&] { return GetAliasHTreeItem("C:\\dir", handle) * 100 + int(handle); }, 109},
      {"GetIListItem", [&] { return GetIListItem("C:", list, 0) * 100 + list; }, 100},
      {"GetCheckboxState", [&] { return GetCheckboxState("C:\\dir\\a.txt", state, 0) * 100 + state; }, 102},
      {"IsDirectory folder", [] { return IsDirectory("C:\\dir\\Sub", 0); }, 1},
      {"IsDirectory file", [] { return IsDirectory("C:\\dir\\a.txt", 0); }, 0},
      {"GetFileID2 by alias", [] { return GetFileID2(9, 0); }, 2},
      {"GetFileID2 unknown", [] { return GetFileID2(77, 0); }, 0},
      {"GetFilePath", [&] { return GetFilePath(3, path, 0) * int(path == "C:\\dir\\Sub"); }, 1},
      {"GetFilePath unknown", [&] { return GetFilePath(77, path, 0); }, -1},
      {"GetParentPath", [&] { return GetParentPath(3, path, 0) * int(path == "C:\\dir"); }, 1},
      {"GetParentPath top-level", [&] { return GetParentPath(1, path, 0); }, 0},
      {"GetParentState", [] { return GetParentState(2, 0); }, 1},
      {"IsSelectedDirectory", [] { return IsSelectedDirectory(2, 0); }, 0},
      {"GetFilePath2", [&] { id = 3; return GetFilePath2(id, path, 0) * int(path == "C:\\dir\\B.txt"); }, 1},
      {"GetParentFileID", [&] { return GetParentFileID(3, id, 0) * 100 + id; }, 102},
      {"GetParentHTreeItem", [&] { id = 5; return int(GetParentHTreeItem(id, 0)); }, 2},
      {"GetCheckboxState2 of a file: its folder's", [&] { return GetCheckboxState2(4, state, 0) * 100 + state; }, 101},
      {"IsChecked of a checked row", [] { return IsChecked(4, 0); }, 0},
      {"IsChecked of an unchecked row", [] { return IsChecked(3, 0); }, 1},
      {"IsChecked unknown", [] { return IsChecked(99, 0); }, 1},
      {"AreChildrenChecked", [] { return AreChildrenChecked(2, 0); }, 0},
      {"AreChildrenChecked none", [] { return AreChildrenChecked(1, 0); }, 1},
      {"IsAllSelected", [] { return IsAllSelected(0); }, 0},
      {"ItemsChecked", [] { return ItemsChecked(0); }, 1},
      {"IsBackupItemChecked", [&] { IsBackupItemChecked(state); return state; }, 1},
      {"IsRestoreItemChecked", [&] { IsRestoreItemChecked(state); return state; }, 0},
  };
  for (const getter_case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.title;
}

TEST_F(queries_test, TableItemByHandleListIndexOrPath) {
  TableInfo by_handle;
  // Three keys are set and they disagree: the handle names Sub, the list index and the path name
  // C:. The handle wins, and the other fields are overwritten with those of Sub, whose list index
  // is -1 for none.
  by_handle.hTreeItem = 3;
  by_handle.iListItem = 0;
  by_handle.path = "C:";
  ASSERT_EQ(GetTableItem(by_handle), 1);
  EXPECT_EQ(by_handle.path, "C:\\dir\\Sub");
  EXPECT_EQ(by_handle.fileName, "Sub");
  EXPECT_EQ(by_handle.iListItem, -1);

  TableInfo by_list;
  by_list.iListItem = 0;
  ASSERT_EQ(GetTableItem(by_list), 1);
  EXPECT_EQ(by_list.path, "C:");
  EXPECT_EQ(by_list.hTreeItem, 1u);

  TableInfo by_path;
  // Found despite the different case, and the path comes back in its stored spelling.
  by_path.path = "c:\\dir\\A.TXT";
  ASSERT_EQ(GetTableItem(by_path), 1);
  EXPECT_EQ(by_path.path, "C:\\dir\\a.txt");
  EXPECT_EQ(by_path.cbState, 2);

  TableInfo nothing;
  // With no key set there is nothing to look up, which gives the same -1 as an unknown path.
  EXPECT_EQ(GetTableItem(nothing), -1);
  nothing.path = "C:\\none";
  EXPECT_EQ(GetTableItem(nothing), -1);
}

// The path is 607 characters long, 7 for the folder and 600 for the name, well beyond the 260 of
// the Windows MAX_PATH.
TEST_F(queries_test, ALongPathComesBackWhole) {
  const std::string longer = "C:\\dir\\" + std::string(600, 'x');
  ASSERT_EQ(add(longer, true, 0, 40), 1);
  std::string path;
  ASSERT_EQ(GetFilePath(40, path, 0), 1);
  EXPECT_EQ(path, longer);
}

// A cleared index reads -1 and not 0, because 0 is a real position: C: starts out with it.
TEST_F(queries_test, ListIndexesAreStoredAndCleared) {
  int32_t list = 4;
  ASSERT_EQ(UpdateIItem("C:\\dir\\Sub", list, 0), 1);
  int32_t read = 0;
  ASSERT_EQ(GetIListItem("C:\\dir\\Sub", read, 0), 1);
  EXPECT_EQ(read, 4);
  ASSERT_EQ(ClearIItems(0), 1);
  ASSERT_EQ(GetIListItem("C:\\dir\\Sub", read, 0), 1);
  EXPECT_EQ(read, -1);
  ASSERT_EQ(GetIListItem("C:", read, 0), 1);
  EXPECT_EQ(read, -1);
}

// Calls until the result is not 1 and keeps the order. Reading to the end also leaves nothing over
// for the next enumeration.
template <typename Call>
std::vector<std::string> collect(Call call) {
  std::vector<std::string> out;
  std::string item;
  while (call(item) == 1) out.push_back(item);
  return out;
}

// Pins down the order of each enumeration. GetChildFileNamesAndPaths sorts by name without regard
// to case, so a.txt precedes B.txt; the selected and unselected names put folders before files.
TEST_F(queries_test, ChildEnumerations) {
  using names = std::vector<std::string>;
  EXPECT_EQ(collect([](std::string& n) {
              std::string p;
              return GetChildFileNamesAndPaths(2, n, p, 0);
            }),
            (names{"a.txt", "B.txt", "Sub", "zfolder"}));
  EXPECT_EQ(collect([](std::string& n) {
              int s = 0;
              return GetSelectedListFileNames(2, n, s, 0);
            }),
            (names{"zfolder", "a.txt"}));
  EXPECT_EQ(collect([](std::string& n) { return GetUnselectedListFileNames(2, n, 0); }),
            (names{"Sub", "B.txt"}));
  EXPECT_EQ(collect([](std::string& p) { return GetPrevSelListItems(2, p, 0); }),
            (names{"C:\\dir\\a.txt", "C:\\dir\\zfolder"}));
  // plain has no tree handle: its path comes back; Sub's does not.
  ASSERT_EQ(add("C:\\dir\\plain", true), 1);
  EXPECT_EQ(collect([](std::string& p) {
              // Set before each call, so the text survives if the call does not write the path.
              // Sub has handle 3 and keeps it; plain has handle 0 and is identified by its path.
              p = "untouched";
              uint32_t h = 0, a = 0;
              int s = 0;
              const int rc = GetUnselectedHTreeItems(2, h, a, p, s, 0);
              if (rc == 1) p += "#" + std::to_string(h);
              return rc;
            }),
            (names{"C:\\dir\\plain#0", "untouched#3"}));
  std::vector<uint32_t> children;
  uint32_t parent = 2, child = 0;
  while (GetChildHTreeItems(parent, child, 0) == 1) children.push_back(child);
  // zfolder and plain are folders as well, but have no handle to return.
  EXPECT_EQ(children, (std::vector<uint32_t>{3}));
  EXPECT_EQ(collect([](std::string& n) {
              std::string p;
              return GetChildFileNamesAndPaths(77, n, p, 0);
            }),
            names{});
}

// The second call names another handle and table, yet it returns B.txt, the rest of the first
// enumeration. New arguments take effect only after a call has reported the end.
TEST_F(queries_test, AnUnfinishedEnumerationIsContinuedWhateverTheArguments) {
  std::string name;
  ASSERT_EQ(GetUnselectedListFileNames(2, name, 0), 1);
  EXPECT_EQ(name, "Sub");
  ASSERT_EQ(GetUnselectedListFileNames(1, name, 1), 1);  // other handle, other table
  EXPECT_EQ(name, "B.txt");
  EXPECT_EQ(GetUnselectedListFileNames(1, name, 1), 0);
}

}  // namespace
}  // namespace qr::selection::testing

namespace qr::selection::testing {
namespace {

// Without the clearing, the call after the rebuild would go on with B.txt from the old tree. Here
// its arguments count again, and it returns the one unselected child of the new C:.
TEST_F(queries_test, EmptyingTheTableEndsAnUnfinishedEnumeration) {
  std::string name;
  ASSERT_EQ(GetUnselectedListFileNames(2, name, 0), 1);
  ASSERT_EQ(ClearTable(0), 1);
  ASSERT_EQ(add("C:", true, 0, 1), 1);
  ASSERT_EQ(add("C:\\x", false), 1);
  ASSERT_EQ(GetUnselectedListFileNames(1, name, 0), 1);
  EXPECT_EQ(name, "x");
  EXPECT_EQ(GetUnselectedListFileNames(1, name, 0), 0);
}

}  // namespace
}  // namespace qr::selection::testing
