// Job path lists beyond the propagation cases: share roots by their names, restore lists in
// media order with their totals from the catalogue, list builders on two threads, and the
// stored totals of a selection.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "selection/qrselection.h"
#include "selection/restore_catalogue.h"
#include "selection/tests/selection_fixture.h"

namespace qr::selection::testing {
namespace {

// Checks the job path lists and the totals that go with them. The tests add rows, check or uncheck
// paths, store totals where they matter, and then read a list one row per call until the call
// stops returning 1. Backup lists are read straight after the clicks, while the restore list is
// read after GetRestoreTotals, which asks a catalogue for sizes and media positions; a fake
// catalogue answers from a map. Some tests expect identifiers that follow the order of the add
// calls, so that order must be kept.
class job_lists_test : public selection_test {
 protected:
  void TearDown() override {
    // The restore test registers a catalogue that lives in its own body and is gone once the body
    // returns. The pointer is withdrawn here, before the base class tears down and before another
    // test runs.
    set_catalogue_for_restore(nullptr);
    selection_test::TearDown();
  }
  // Walks the backup list once and keeps path, exclusion flag and file count. The byte count is
  // dropped, so these comparisons say nothing about bytes.
  static std::vector<std::tuple<std::string, int, int64_t>> backup_list() {
    std::vector<std::tuple<std::string, int, int64_t>> out;
    std::string path;
    int32_t handle = 0;
    int exclude = 0;
    int64_t files = 0, bytes = 0;
    // Anything but 1 ends the walk, so a failure halfway shows up as a list that is too short.
    while (GetPathsForBkp(path, handle, exclude, files, bytes) == 1)
      out.push_back({path, exclude, files});
    return out;
  }
};

// The checked root covers the folder below it, so the list holds one row, and its name keeps both
// leading backslashes. The file count is 0 because no totals were stored.
TEST_F(job_lists_test, AShareRootIsListedByItsName) {
  ASSERT_EQ(add("\\\\srv\\share", true), 1);
  ASSERT_EQ(add("\\\\srv\\share\\dir", true), 1);
  check("\\\\srv\\share");
  using row = std::tuple<std::string, int, int64_t>;
  EXPECT_EQ(backup_list(), (std::vector<row>{{"\\\\srv\\share", 0, 0}}));
}

TEST_F(job_lists_test, ListsCarryTheStoredTotals) {
  ASSERT_EQ(add("C:", true), 1);
  ASSERT_EQ(add("D:", true), 1);
  // Bytes come before files in this call: 500 bytes, 5 files. The list below must report the 5.
  ASSERT_EQ(UpdateFileTotals("D:", 500, 5, 0, 0), 1);
  EXPECT_EQ(UpdateFileTotals("D:", 500, 5, 4, 0), -1);  // not a row of that kind
  check("D:");
  using row = std::tuple<std::string, int, int64_t>;
  EXPECT_EQ(backup_list(), (std::vector<row>{{"D:", 0, 5}}));
  EXPECT_EQ(backup_list(), (std::vector<row>{{"D:", 0, 5}}));  // afresh, nothing left over
}

// The tree has 1 drive, 20 folders and 200 files. One list is read before the threads start and
// serves as the reference for the lists they build.
TEST_F(job_lists_test, TwoThreadsBuildingListsGetTheSameList) {
  ASSERT_EQ(add("C:", true), 1);
  for (int d = 0; d < 20; ++d) {
    const std::string dir = "C:\\d" + std::to_string(d);
    ASSERT_EQ(add(dir, true), 1);
    for (int f = 0; f < 10; ++f) ASSERT_EQ(add(dir + "\\f" + std::to_string(f), false), 1);
  }
  check("C:");
  // Steps through folders 0, 3, 6, 9, 12, 15 and 18, so seven files are excluded. With the drive's
  // own entry that makes the 1 + 7 rows asserted below.
  for (int d = 0; d < 20; d += 3) uncheck("C:\\d" + std::to_string(d) + "\\f1");
  const auto expected = backup_list();
  ASSERT_EQ(expected.size(), 1u + 7u);
  // Both threads walk the list at once, call for call; each gets the whole list.
  std::vector<std::vector<std::tuple<std::string, int, int64_t>>> a, b;
  // Each thread fills a vector of its own, so the list builder is what the two threads share. They
  // only collect; the comparison waits until both are joined.
  auto builder = [](std::vector<std::vector<std::tuple<std::string, int, int64_t>>>& out) {
    for (int i = 0; i < 30; ++i) out.push_back(backup_list());
  };
  // std::thread copies its arguments, so std::ref is needed for the results to land in a and b.
  std::thread t1(builder, std::ref(a)), t2(builder, std::ref(b));
  t1.join();
  t2.join();
  for (const auto* lists : {&a, &b})
    for (const auto& list : *lists) EXPECT_EQ(list, expected);
}

// The catalogue as a backup set records it.
class fake_catalogue : public restore_catalogue {
 public:
  // The tables below fill these fields by position. For a file the test sets size, for a folder
  // the two totals of what lies below it.
  struct item {
    bool file;
    uint32_t offset;
    int sequence;
    uint64_t size;
    uint64_t count_below;
    uint64_t bytes_below;
  };
  // Keys are matched exactly, including case. A path missing here stands for one the backup set
  // does not know.
  std::map<std::string, item> items;
  // Counts the calls, so that the test can tell a total fetched once from one fetched for each
  // system-state row.
  int plugin_asks = 0;

  // Answers the same 3 items and 300 bytes whatever the path, so asking twice and adding both
  // would show up as 6 and 600.
  int plugin_totals(std::string_view, uint64_t& count, uint64_t& bytes) override {
    ++plugin_asks;
    count = 3;
    bytes = 300;
    return 1;
  }
  // Sequence 2 with offset 10 puts the system state just behind D:, which lies at sequence 2,
  // offset 5.
  int plugin_position(std::string_view, uint32_t& offset, int& sequence) override {
    offset = 10;
    sequence = 2;
    return 1;
  }
  // An unknown folder gives -1 and leaves both outputs as they were.
  int folder_totals(std::string_view path, std::string_view, uint64_t& count,
                    uint64_t& bytes) override {
    auto it = items.find(std::string(path));
    if (it == items.end()) return -1;
    count = it->second.count_below;
    bytes = it->second.bytes_below;
    return 1;
  }
  int item(std::string_view path, std::string_view, bool& file, uint32_t& offset, int& sequence,
           uint64_t& size) override {
    auto it = items.find(std::string(path));
    if (it == items.end()) return -1;
    file = it->second.file;
    offset = it->second.offset;
    sequence = it->second.sequence;
    size = it->second.size;
    return 1;
  }
};

// The rows are added in a different order from their media positions, so a list in table order
// would fail. Order is by sequence first and by offset within a sequence.
TEST_F(job_lists_test, RestoreListsComeInMediaOrderWithTheirTotals) {
  fake_catalogue cat;
  cat.items = {{"C:", {false, 0, 1, 0, 10, 1000}},
               {"C:\\late", {false, 900, 1, 0, 4, 400}},
               {"C:\\late\\x", {true, 950, 1, 40, 0, 0}},
               {"C:\\early", {true, 500, 1, 70, 0, 0}},
               {"D:", {false, 5, 2, 0, 2, 20}}};
  set_catalogue_for_restore(&cat);
  // The system state first: the ordinary rows after it are not plug-in rows.
  int state = 1;
  // The tenth argument selects the restore table and the eleventh gives the row's kind, 4 for the
  // system state.
  ASSERT_EQ(AddFilesRecord("System State", 1, 0, 0, -1, state, 0, 0, 0, 1, 4, 0, 0), 1);
  ASSERT_EQ(AddFilesRecord("Registry", 0, 0, 0, -1, state, 0, 0, 0, 1, 4, 0, 0), 1);
  for (const char* p : {"C:", "C:\\late", "C:\\late\\x", "C:\\early", "D:"})
    ASSERT_EQ(add(p, std::string(p) != "C:\\late\\x" && std::string(p) != "C:\\early", 1), 1);
  // Leaves late as an inclusion with x as its exclusion. C: is then partly selected and gets no
  // row of its own in the list.
  check("C:\\late", 1);
  uncheck("C:\\late\\x", 1);
  check("C:\\early", 1);
  check("D:", 1);
  check("System State", 1);
  uint64_t files = 0, bytes = 0;
  // Must come before the list is read, since this call collects the positions the list is sorted
  // by. The expected sums are 9 files and 750 bytes.
  ASSERT_EQ(GetRestoreTotals("0000abcd", files, bytes), 1);
  // C:\late 4 files 400 bytes less x (1, 40); early 1 file 70 bytes; D: 2, 20; the
  // system state's plug-in items once: 3, 300.
  EXPECT_EQ(files, 4u - 1u + 1u + 2u + 3u);
  EXPECT_EQ(bytes, 400u - 40u + 70u + 20u + 300u);
  // Two rows of the system-state kind are in the tree, yet the catalogue is asked for their totals
  // once.
  EXPECT_EQ(cat.plugin_asks, 1);
  std::vector<std::tuple<std::string, int, int, uint32_t>> listed;
  std::string path;
  int exclude = 0, sequence = 0;
  uint32_t offset = 0;
  while (GetPathsForRestore(path, exclude, sequence, offset) == 1)
    listed.push_back({path, exclude, sequence, offset});
  using row = std::tuple<std::string, int, int, uint32_t>;
  // An exclusion is sorted by its own position like any other row; x follows late because 950 is
  // behind 900, not because it is its child.
  EXPECT_EQ(listed, (std::vector<row>{{"C:\\early", 0, 1, 500},
                                      {"C:\\late", 0, 1, 900},
                                      {"C:\\late\\x", 1, 1, 950},
                                      {"D:", 0, 2, 5},
                                      {"System State", 0, 2, 10}}));
  // A path the catalogue does not know fails the totals, and leaves nothing behind.
  ASSERT_EQ(add("C:\\unknown", true, 1), 1);
  check("C:\\unknown", 1);
  // The earlier selection is still valid, but one unknown path fails the whole call, and the list
  // that follows is empty rather than partial.
  EXPECT_EQ(GetRestoreTotals("0000abcd", files, bytes), -1);
  EXPECT_EQ(GetPathsForRestore(path, exclude, sequence, offset), 0);
}

// One selection with its expected sums. The clicks run in the order given, which matters where a
// child is checked before its folder.
struct totals_case {
  const char* title;
  std::vector<std::pair<std::string, std::pair<int64_t, int64_t>>> stored;  // bytes, files
  std::vector<std::pair<char, std::string>> clicks;
  int64_t bytes, files;
};

TEST_F(job_lists_test, SelectionTotals) {
  // Traced for the second case: C: holds 1000 bytes and 10 files, a takes off 100 and 1, leaving
  // 900 and 9. In the last case b's 200 bytes are not added, because the 1000 already contain
  // them.
  const std::vector<totals_case> cases = {
      {"a checked top-level folder counts its stored totals",
       {{"C:", {1000, 10}}}, {{'c', "C:"}}, 1000, 10},
      {"a folder checked with an exclusion counts the difference",
       {{"C:", {1000, 10}}, {"C:\\a", {100, 1}}},
       {{'c', "C:"}, {'u', "C:\\a"}}, 900, 9},
      {"a partly selected folder with an unchecked child counts its checked children",
       {{"C:\\a", {100, 1}}, {"C:\\b", {200, 2}}},
       {{'c', "C:\\a"}}, 100, 1},
      {"a child counted before its folder was checked is held by the folder's totals",
       {{"C:", {1000, 10}}, {"C:\\a", {100, 1}}},
       {{'c', "C:\\a"}, {'c', "C:"}}, 1000, 10},
      {"a checked child of a folder checked with an exclusion is held by the folder's totals",
       {{"C:", {1000, 10}}, {"C:\\a", {100, 1}}, {"C:\\b", {200, 2}}},
       {{'c', "C:"}, {'u', "C:\\a"}}, 900, 9},
  };
  for (const totals_case& c : cases) {
    SCOPED_TRACE(c.title);
    // Drops the rows, states and totals of the previous case, so the add calls below return 1
    // again.
    ASSERT_EQ(ClearTable(0), 1);
    for (const char* p : {"C:", "C:\\a", "C:\\b"}) ASSERT_EQ(add(p, true), 1);
    for (const auto& [path, t] : c.stored)
      ASSERT_EQ(UpdateFileTotals(path.c_str(), t.first, t.second, 0, 0), 1);
    for (const auto& [what, path] : c.clicks) what == 'c' ? check(path) : uncheck(path);
    // Neither -1 is an expected sum, so an output the call fails to write is noticed.
    int64_t bytes = -1, files = -1;
    ASSERT_EQ(GetFileTotals(bytes, files, 0), 1);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(files, c.files);
  }
  // Uses the rows of the last case, where b holds 200 bytes and 2 files. With the flag false the
  // totals are added to what is passed in: 1 + 2 files and 1 + 200 bytes. This call takes files
  // before bytes, the reverse of GetFileTotals.
  int64_t files = 1, bytes = 1;
  ASSERT_EQ(GetFileStatistics("C:\\b", files, bytes, false, 0), 1);
  EXPECT_EQ(files, 3);
  EXPECT_EQ(bytes, 201);
  EXPECT_EQ(GetFileStatistics("C:\\none", files, bytes, true, 0), 0);
  // Zeroes the stored totals but keeps the rows, so b is still found below. With the flag true the
  // earlier 3 and 201 do not carry over.
  ASSERT_EQ(ClearFilesAndBytes(0), 1);
  ASSERT_EQ(GetFileStatistics("C:\\b", files, bytes, true, 0), 1);
  EXPECT_EQ(files, 0);
  EXPECT_EQ(bytes, 0);
}

}  // namespace
}  // namespace qr::selection::testing

namespace qr::selection::testing {
namespace {

// Identifiers follow the add calls: C: 1, a 2, f 3, g 4, b 5, h 6, c 7. The tree handles are 1 to
// 4 for C:, a, b and c, so b has identifier 5 but handle 3.
TEST_F(job_lists_test, PartlySelectedFoldersAndTheirMarkedChildren) {
  // C: (1) > a (2) > (f, g), b (3) > h; a checked with g excluded, b partly through h.
  ASSERT_EQ(add("C:", true, 0, 1), 1);
  ASSERT_EQ(add("C:\\a", true, 0, 2), 1);
  ASSERT_EQ(add("C:\\a\\f", false), 1);
  ASSERT_EQ(add("C:\\a\\g", false), 1);
  ASSERT_EQ(add("C:\\b", true, 0, 3), 1);
  ASSERT_EQ(add("C:\\b\\h", false), 1);
  ASSERT_EQ(add("C:\\c", true, 0, 4), 1);
  check("C:\\a");
  uncheck("C:\\a\\g");
  check("C:\\b\\h");
  std::vector<std::pair<int, int>> partial;
  int id = 0, state = 0;
  while (GetPartialInclAndExclFileIDs(id, state, 0) == 1) partial.push_back({id, state});
  // State 4 is partly selected, state 3 is checked with something excluded. Both kinds are
  // reported here, whereas the handle enumeration below leaves out a, which is in state 3.
  EXPECT_EQ(partial, (std::vector<std::pair<int, int>>{{1, 4}, {2, 3}, {5, 4}}));
  std::vector<uint32_t> handles;
  uint32_t handle = 0, alias = 0;
  while (GetPartialIncludeHTreeItems(handle, 0) == 1) handles.push_back(handle);
  EXPECT_EQ(handles, (std::vector<uint32_t>{1, 3}));
  std::vector<std::string> paths;
  std::string path;
  while (GetMarkedChildPaths(2, path, 0) == 1) paths.push_back(path);  // state 3: not checked
  EXPECT_EQ(paths, (std::vector<std::string>{"C:\\a\\g"}));
  paths.clear();
  while (GetMarkedChildPaths(1, path, 0) == 1) paths.push_back(path);  // else: marked
  EXPECT_EQ(paths, (std::vector<std::string>{"C:\\a", "C:\\b"}));
  paths.clear();
  while (GetInclAndExclPaths(1, 4, path, 0) == 1) paths.push_back(path);  // unchecked folders
  EXPECT_EQ(paths, (std::vector<std::string>{"C:\\c"}));
  handles.clear();
  while (GetDirectoryHTreeItems(handle, alias, 0, 0) == 1) handles.push_back(handle);
  // Only c is wholly unchecked. Once it is checked, the same handle moves to the enumeration with
  // flag 1, which does not return a because of its exclusion.
  EXPECT_EQ(handles, (std::vector<uint32_t>{4}));
  check("C:\\c");
  handles.clear();
  while (GetDirectoryHTreeItems(handle, alias, 1, 0) == 1) handles.push_back(handle);
  EXPECT_EQ(handles, (std::vector<uint32_t>{4}));
}

}  // namespace
}  // namespace qr::selection::testing

namespace qr::selection::testing {
namespace {

// The folder on disk holds exactly the two entries that have rows. The stored totals do not add up
// on purpose: 300 + 600 is 900, while the folder has 1000, so the result shows which source was
// counted.
TEST_F(job_lists_test, AFolderWhoseEveryEntryIsSelectedCountsItsOwnTotalsOnce) {
  const std::filesystem::path folder = work() / "disk";
  std::filesystem::create_directories(folder);
  for (const char* f : {"a", "b"}) std::ofstream(folder / f) << "x";
  const std::string dir = windows_path(folder);
  ASSERT_EQ(add(dir, true), 1);
  ASSERT_EQ(add(dir + "\\a", false), 1);
  ASSERT_EQ(add(dir + "\\b", false), 1);
  ASSERT_EQ(UpdateFileTotals(dir.c_str(), 1000, 2, 0, 0), 1);
  ASSERT_EQ(UpdateFileTotals((dir + "\\a").c_str(), 300, 1, 0, 0), 1);
  ASSERT_EQ(UpdateFileTotals((dir + "\\b").c_str(), 600, 1, 0, 0), 1);
  check(dir + "\\a");
  int64_t bytes = 0, files = 0;
  ASSERT_EQ(GetFileTotals(bytes, files, 0), 1);
  EXPECT_EQ(bytes, 300);  // b is unchecked: a alone
  EXPECT_EQ(files, 1);
  check(dir + "\\b");
  // Checking the last child does not turn the folder into a checked one. It stays partly selected,
  // and yet its own totals are used below.
  EXPECT_EQ(state_of(dir), 4);
  ASSERT_EQ(GetFileTotals(bytes, files, 0), 1);
  EXPECT_EQ(bytes, 1000);  // the folder's own totals, once
  EXPECT_EQ(files, 2);
}

}  // namespace
}  // namespace qr::selection::testing
