// Restore totals and the media-order list from a backup set the catalogue recorded: the engine
// records the set, the desktop program opens it for browsing and fills its restore tree from
// the set's listing, the user ticks items, and the totals and media positions must be those
// the engine recorded.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "catalog/catalog_records.h"
#include "catalog/qrcatalog.h"
#include "catalog/tests/catalog_fixture.h"
#include "platform/xbase/codes.h"
#include "selection/qrselection.h"
#include "selection/selection_codes.h"
#include "selection/selection_state.h"
#include "selection/tests/selection_fixture.h"

namespace qr::selection::testing {
namespace {

constexpr const char* job = "5f3a9c01";
constexpr uint64_t big = 5368709120ull;  // 5 GiB: beyond 32-bit counters

// An item as the engine reports it: its family (0 the file system, 4 the system-state root and
// its objects, 1 the system-state files the plug-in writes), where its data lies, and the
// size of a file.
struct recorded {
  const char* path;
  int family;
  bool folder;
  int seq;
  uint32_t offset;
  uint64_t size;
};

const std::vector<recorded>& set_items() {
  static const std::vector<recorded> items = {
      {"C:", 0, true, 1, 0, 0},
      {"C:\\docs", 0, true, 1, 100, 0},
      {"C:\\docs\\a.txt", 0, false, 1, 200, big},
      {"C:\\docs\\b", 0, true, 1, 300, 0},
      {"C:\\docs\\b\\c.txt", 0, false, 2, 50, 3},
      {"C:\\docs\\b\\d.txt", 0, false, 2, 60, 4},
      {"C:\\z.txt", 0, false, 1, 150, 10},
      {"D:", 0, true, 2, 10, 0},
      {"D:\\e.txt", 0, false, 2, 20, 7},
      {"System State", 4, true, 2, 500, 0},
      {"System State\\Registry", 4, false, 2, 510, 0},
      {"SYSTEM\\hive", 1, false, 2, 520, 1000},
      {"SYSTEM\\boot.ini", 1, false, 2, 530, 24},
  };
  return items;
}

class restore_totals_test : public selection_test {
 protected:
  void SetUp() override {
    selection_test::SetUp();
    ::setenv("QR_REGISTRY_ROOT", (work() / "registry").c_str(), 1);
    std::filesystem::create_directories(work() / "db");
    db_ = windows_path(work() / "db");
    ASSERT_FALSE(db_.empty());
    ASSERT_NO_FATAL_FAILURE(record_set());
    ASSERT_NO_FATAL_FAILURE(load_restore_tree());
  }
  void TearDown() override {
    OpenDB();  // closes the catalogue's tables before their folder goes
    ::unsetenv("QR_REGISTRY_ROOT");
    selection_test::TearDown();
  }

  // The engine's recording of the set and its job row; then the desktop program's opening of
  // the set for browsing.
  void record_set() {
    ASSERT_EQ(OpenDB(), 0);
    ASSERT_EQ(OpenTablesEngine(db_.c_str(), job, false), 0);
    for (const recorded& r : set_items()) {
      const std::string path = r.path;
      const size_t slash = path.rfind('\\');
      const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
      int seq = r.seq, attrib = r.folder ? 0x10 : 0x20, icon = 3;
      uint32_t offset = r.offset;
      const int rc =
          r.folder
              ? AddDirRecordEngine(name.c_str(), r.path, job, "1700000000", attrib, offset, icon,
                                   seq, 0, r.family)
              : AddFilesRecordEngine(
                    name.c_str(), r.path,
                    ("<file size=\"" + std::to_string(r.size) + "\" time=\"1700000000\">").c_str(),
                    job, seq, offset, attrib, icon, r.family);
      ASSERT_GE(rc, 0) << r.path;
    }
    // The job's row names the computer the system-state root is listed with.
    Backup b = catalog::testing::backup_record(job, "20240131120000");
    ASSERT_EQ(AddNewBackupRecordEngine(b), 0);
    ASSERT_EQ(CloseTablesEngine(), 0);
    ASSERT_EQ(OpenTablesUI((db_ + "\\").c_str()), 0);
    ASSERT_EQ(OpenVersionTables((db_ + "\\").c_str(), job), 0);
  }

  struct listed_item {
    std::string path;
    bool folder;
    int type;
    int not_selectable;
  };

  // The restore tree as the desktop program fills it from the set's listing: each root, then
  // the contents of each folder. Each listing runs to its end before the next one starts.
  void load_restore_tree() {
    ASSERT_EQ(ClearTable(1), 1);
    std::vector<listed_item> roots;
    std::string name, path;
    int root = 0, subs = 0, nonsel = 0, attrib = 0, icon = 0, type = 0;
    while (DisplayIndexLHTreeInit(job, name, path, root, subs, nonsel, attrib, icon, type) == 1)
      if (root) roots.push_back({path, true, type, nonsel});
    ASSERT_EQ(roots.size(), 3u);
    for (const listed_item& r : roots) {
      ASSERT_NO_FATAL_FAILURE(add_restore_row(r, true));
      ASSERT_NO_FATAL_FAILURE(add_contents(r.path));
    }
  }
  void add_contents(const std::string& parent) {
    std::vector<listed_item> items;
    std::string name, path, size, time;
    int folder = 0, attrib = 0, nonsel = 0, icon = 0, type = 0;
    while (DisplayIndexRHTree(job, parent.c_str(), name, path, folder, size, time, attrib, nonsel,
                              icon, type) == 1)
      items.push_back({path, folder != 0, type, nonsel});
    for (const listed_item& i : items) {
      ASSERT_NO_FATAL_FAILURE(add_restore_row(i, false));
      if (i.folder && i.type == 0) {
        ASSERT_NO_FATAL_FAILURE(add_contents(i.path));
      }
    }
  }
  void add_restore_row(const listed_item& i, bool root) {
    // A special item below its root is an item of that root, whatever the listing says.
    const bool folder = i.type == 0 ? i.folder : root;
    int state = check::unchecked;
    ASSERT_GE(AddFilesRecord(i.path.c_str(), folder ? 1 : 0, 0, ++handle_, -1, state, 0, 0,
                             i.not_selectable, 1, i.type, 0, 0),
              0)
        << i.path;
  }

  // SEQ_NO and OFFSET of a restore row; -1 and -1 without a row.
  static std::pair<int64_t, int64_t> stored_position(const std::string& path) {
    auto guard = export_lock();
    tree_table& t = state().restore;
    tree_row row;
    const uint32_t recno = t.find_path(path);
    if (recno == 0 || t.read(recno, row) != xbase::code::success) return {-1, -1};
    return {row.seq_no, row.offset};
  }

  using listed = std::tuple<std::string, int, int, uint32_t>;  // path, exclude, seq, offset
  static std::vector<listed> restore_list() {
    std::vector<listed> out;
    std::string path;
    int exclude = 0, sequence = 0;
    uint32_t offset = 0;
    while (GetPathsForRestore(path, exclude, sequence, offset) == 1)
      out.push_back({path, exclude, sequence, offset});
    return out;
  }

  std::string db_;
  uint32_t handle_ = 0;
};

struct restore_case {
  const char* title;
  std::vector<std::pair<char, std::string>> clicks;  // 'c' check, 'u' uncheck
  std::vector<std::pair<std::string, int>> states;   // restore rows after the clicks
  uint64_t files, bytes;
  std::vector<std::tuple<std::string, int, int, uint32_t>> list;  // in media order
};

TEST_F(restore_totals_test, TotalsAndMediaOrderComeFromTheRecordedSet) {
  const std::vector<restore_case> cases = {
      {"a folder with an excluded file, a file, a drive and the system state",
       {{'c', "C:\\docs"},
        {'u', "C:\\docs\\b\\c.txt"},
        {'c', "C:\\z.txt"},
        {'c', "D:"},
        {'c', "System State"}},
       {{"C:", 4},
        {"C:\\docs", 3},
        {"C:\\docs\\a.txt", 2},
        {"C:\\docs\\b", 3},
        {"C:\\docs\\b\\c.txt", 1},
        {"C:\\docs\\b\\d.txt", 2},
        {"C:\\z.txt", 2},
        {"D:", 2},
        {"System State", 2},
        {"System State\\Registry", check::not_selectable}},
       // docs: a, c, d less c; z; e; the plug-in files hive and boot.ini, once.
       3 - 1 + 1 + 1 + 2,
       big + 3 + 4 - 3 + 10 + 7 + 1024,
       {{"C:\\docs", 0, 1, 100},
        {"C:\\z.txt", 0, 1, 150},
        {"D:", 0, 2, 10},
        {"C:\\docs\\b\\c.txt", 1, 2, 50},
        {"System State", 0, 2, 500}}},
      {"every root checked: each root once",
       {{'c', "C:"}, {'c', "D:"}, {'c', "System State"}},
       {{"C:", 2}, {"C:\\docs\\b\\c.txt", 2}, {"D:", 2}, {"System State", 2}},
       4 + 1 + 2,
       big + 3 + 4 + 10 + 7 + 1024,
       {{"C:", 0, 1, 0}, {"D:", 0, 2, 10}, {"System State", 0, 2, 500}}},
      {"the system state alone: the job's plug-in files",
       {{'c', "System State"}},
       {{"System State", 2}, {"System State\\Registry", check::not_selectable}, {"C:", 1}},
       2,
       1024,
       {{"System State", 0, 2, 500}}},
      {"a file deep below partly selected folders",
       {{'c', "C:\\docs\\b\\c.txt"}},
       {{"C:", 4},
        {"C:\\docs", 4},
        {"C:\\docs\\b", 4},
        {"C:\\docs\\b\\c.txt", 2},
        {"C:\\docs\\b\\d.txt", 1}},
       1,
       3,
       {{"C:\\docs\\b\\c.txt", 0, 2, 50}}},
      {"a folder of one file and an unchecked sibling",
       {{'c', "C:\\docs\\b"}, {'u', "C:\\docs\\b\\d.txt"}},
       {{"C:\\docs", 4}, {"C:\\docs\\b", 3}, {"C:\\docs\\b\\d.txt", 1}},
       2 - 1,
       3 + 4 - 4,
       {{"C:\\docs\\b", 0, 1, 300}, {"C:\\docs\\b\\d.txt", 1, 2, 60}}},
  };
  for (const restore_case& c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_NO_FATAL_FAILURE(load_restore_tree());
    for (const auto& [what, path] : c.clicks) what == 'c' ? check(path, 1) : uncheck(path, 1);
    for (const auto& [path, expected] : c.states) EXPECT_EQ(state_of(path, 1), expected) << path;

    uint64_t files = 0, bytes = 0;
    ASSERT_EQ(GetRestoreTotals(job, files, bytes), code::done);
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(bytes, c.bytes);
    // Each listed row carries its position until the list has been read to its end.
    for (const auto& [path, exclude, seq, offset] : c.list)
      EXPECT_EQ(stored_position(path), std::make_pair(int64_t(seq), int64_t(offset))) << path;
    EXPECT_EQ(restore_list(), c.list);
    for (const auto& [path, exclude, seq, offset] : c.list)
      EXPECT_EQ(stored_position(path), std::make_pair(int64_t(0), int64_t(0))) << path;
    EXPECT_TRUE(restore_list().empty());  // the list is over until the next totals
  }
}

TEST_F(restore_totals_test, AnItemTheSetDoesNotHoldFailsTheTotals) {
  check("C:\\docs", 1);
  // A row the desktop program added that the set does not record (a stale tree).
  ASSERT_EQ(add("C:\\gone.txt", false, 1), 1);
  check("C:\\gone.txt", 1);
  uint64_t files = 9, bytes = 9;
  EXPECT_EQ(GetRestoreTotals(job, files, bytes), code::failed);
  EXPECT_EQ(files, 0u);
  EXPECT_EQ(bytes, 0u);
  EXPECT_TRUE(restore_list().empty());
  EXPECT_EQ(stored_position("C:\\docs"), std::make_pair(int64_t(0), int64_t(0)));
  // Without the stale row the same selection adds up again.
  uncheck("C:\\gone.txt", 1);
  ASSERT_EQ(GetRestoreTotals(job, files, bytes), code::done);
  EXPECT_EQ(files, 3u);
  EXPECT_EQ(bytes, big + 7);
  EXPECT_EQ(restore_list().size(), 1u);
}

TEST_F(restore_totals_test, WithoutASetOpenForBrowsingThereAreNoTotals) {
  check("D:", 1);
  ASSERT_EQ(CloseVersionTables(), 0);
  uint64_t files = 9, bytes = 9;
  EXPECT_EQ(GetRestoreTotals(job, files, bytes), code::failed);
  EXPECT_EQ(files, 0u);
  EXPECT_TRUE(restore_list().empty());
  // Nothing selected needs no catalogue.
  uncheck("D:", 1);
  EXPECT_EQ(GetRestoreTotals(job, files, bytes), code::done);
  EXPECT_EQ(files, 0u);
}

}  // namespace
}  // namespace qr::selection::testing
