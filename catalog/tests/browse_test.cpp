// Browsing a recorded set as the desktop program's restore side does, and the attributes,
// totals and counts it asks for.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "catalog/catalog_codes.h"
#include "catalog/qrcatalog.h"
#include "catalog/table_definitions.h"
#include "catalog/tests/catalog_fixture.h"
#include "platform/xbase/indexed_table.h"

namespace qr::catalog {
namespace {

using testing::backup_record;

constexpr const char* job = "5f3a9c01";

std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Browse : public testing::CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(open_engine(job, false));
  }
  int dir(const std::string& name, const std::string& path, int type = 0, int nonselect = 0) {
    int attrib = 0x10, icon = 3;
    uint32_t offset = 0;
    return AddDirRecordEngine(name.c_str(), path.c_str(), job, "7", attrib, offset, icon, 1,
                              nonselect, type);
  }
  int file(const std::string& path, uint64_t size = 10, int type = 0, uint32_t offset = 4096) {
    const std::string size_time =
        "<file size=\"" + std::to_string(size) + "\" time=\"1700000000\">";
    const size_t slash = path.rfind('\\');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int seq = 2, attrib = 0x20, icon = 5;
    return AddFilesRecordEngine(name.c_str(), path.c_str(), size_time.c_str(), job, seq, offset,
                                attrib, icon, type);
  }
  // The job's row, then the desktop program's view of the set.
  void browse() {
    Backup b = backup_record(job, "20240131120000");
    ASSERT_EQ(AddNewBackupRecordEngine(b), 0);
    ASSERT_EQ(CloseTablesEngine(), 0);
    ASSERT_EQ(OpenTablesUI((db_ + "\\").c_str()), 0);
    ASSERT_EQ(OpenVersionTables((db_ + "\\").c_str(), job), 0);
  }
  // A two-drive set with a system-state part.
  void two_drives() {
    ASSERT_EQ(dir("D:", "D:"), 0);
    ASSERT_EQ(dir("x", "D:\\x"), 0);
    ASSERT_EQ(dir("C:", "C:"), 0);
    ASSERT_EQ(dir("docs", "C:\\docs"), 0);
    ASSERT_EQ(dir("Apps", "C:\\Apps"), 0);
    ASSERT_EQ(file("C:\\docs\\a.txt", 5368709120ull), 0);  // 5 GiB
    ASSERT_EQ(file("C:\\z.txt"), 0);
    ASSERT_EQ(dir("b", "C:\\docs\\b"), 0);
    ASSERT_EQ(file("C:\\docs\\b\\c.txt", 3), 0);
    ASSERT_EQ(dir("System State", "System State", 4, 1), 1);
    ASSERT_EQ(file("System State\\Registry", 0, 4), 1);
  }

  std::vector<std::string> tree() {
    std::vector<std::string> out;
    std::string name, path;
    int root = 0, subs = 0, nonsel = 0, attrib = 0, icon = 0, type = 0;
    while (DisplayIndexLHTreeInit(job, name, path, root, subs, nonsel, attrib, icon, type) == 1)
      out.push_back(name + (root ? " root" : "") + (subs ? " +" : ""));
    return out;
  }
  std::vector<std::string> contents(const char* parent) {
    std::vector<std::string> out;
    std::string name, path, size = "-", time;
    int folder = 0, attrib = 0, nonsel = 0, icon = 0, type = 0;
    const auto add = [&] { out.push_back(name + (folder ? "/" : " " + size)); };
    if (parent == nullptr) {
      while (DisplayIndexRHTreeInit(job, name, path, folder, size, time, attrib, nonsel, icon,
                                    type) == 1)
        add();
    } else {
      while (DisplayIndexRHTree(job, parent, name, path, folder, size, time, attrib, nonsel, icon,
                                type) == 1)
        add();
    }
    return out;
  }
};

TEST_F(Browse, ATwoDriveSetWithItsSystemState) {
  ASSERT_NO_FATAL_FAILURE(two_drives());
  ASSERT_NO_FATAL_FAILURE(browse());
  const std::vector<std::string> expected = {"C: root +", "Apps", "docs +", "D: root +",
                                             "System State On WORKSTATION root"};
  EXPECT_EQ(tree(), expected);
  EXPECT_EQ(tree(), expected);  // a listing starts again after its end
  EXPECT_EQ(contents(nullptr), (std::vector<std::string>{"Apps/", "docs/", "z.txt 10"}));
  EXPECT_EQ(contents("C:\\docs"), (std::vector<std::string>{"b/", "a.txt 5368709120"}));
  EXPECT_EQ(contents("System State On WORKSTATION"),
            (std::vector<std::string>{"Registry/"}));  // an object's row is no file
  EXPECT_TRUE(contents("C:\\Apps").empty());
  std::string name, path;
  int subs = 0, nonsel = 0, attrib = 0, icon = 0, type = 0;
  EXPECT_EQ(DisplayIndexLHTree(job, "C:\\nowhere", name, path, subs, nonsel, attrib, icon, type),
            code::failed);
  EXPECT_EQ(DisplayIndexLHTree(job, "c:\\DOCS", name, path, subs, nonsel, attrib, icon, type), 1);
  EXPECT_EQ(path, "C:\\docs\\b");
  EXPECT_EQ(DisplayIndexLHTree(job, "c:\\DOCS", name, path, subs, nonsel, attrib, icon, type), 0);

  EXPECT_EQ(IsFolder("C:\\docs", job), 1);
  EXPECT_EQ(IsFolder("C:\\z.txt", job), 0);
  EXPECT_EQ(IsOnlyChild("C:\\docs\\b\\c.txt", job), 1);
  EXPECT_EQ(IsOnlyChild("C:\\z.txt", job), 0);
  EXPECT_EQ(IsOnlyChild("C:", job), 0);

  // Another set without roots has nothing to list.
  int root = 0;
  EXPECT_EQ(DisplayIndexLHTreeInit("5f3a9c02", name, path, root, subs, nonsel, attrib, icon, type),
            code::failed);
}

TEST_F(Browse, LongPathsComeBackWhole) {
  ASSERT_EQ(dir("C:", "C:"), 0);
  std::string folder = "C:";
  for (int i = 0; folder.size() < 5000; ++i) {
    const std::string name = std::string(200, char('a' + i % 26));
    folder += "\\" + name;
    ASSERT_EQ(dir(name, folder), 0);
  }
  ASSERT_EQ(file(folder + "\\last.txt"), 0);
  ASSERT_NO_FATAL_FAILURE(browse());
  std::string name, path, size, time;
  int isFolder = 0, attrib = 0, nonsel = 0, icon = 0, type = 0;
  ASSERT_EQ(DisplayIndexRHTree(job, folder.c_str(), name, path, isFolder, size, time, attrib,
                               nonsel, icon, type),
            1);
  EXPECT_EQ(path, folder + "\\last.txt");
  EXPECT_GT(path.size(), 5000u);
}

TEST_F(Browse, CommonPathsWriteNothing) {
  ASSERT_EQ(dir("C:", "C:", 0, 1), 0);  // not selectable itself: the walk goes down
  ASSERT_EQ(dir("one", "C:\\one"), 0);
  ASSERT_EQ(dir("two", "C:\\two", 0, 1), 0);
  ASSERT_EQ(file("C:\\two\\f"), 0);
  ASSERT_EQ(dir("D:", "D:"), 0);
  ASSERT_EQ(dir("x", "D:\\x"), 0);
  ASSERT_EQ(dir("Other", "Other", 5), 1);
  ASSERT_NO_FATAL_FAILURE(browse());
  const auto folder = db_host() / job;
  const std::string before =
      file_bytes(folder / "FileVersions.dbf") + file_bytes(folder / "FileVersions.cdx");
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> paths;
    std::string path;
    int isFolder = 0, nonsel = 0, has4 = 9, has5 = 9;
    while (GetCommonPaths(job, path, isFolder, nonsel, has4, has5) == 1) paths.push_back(path);
    EXPECT_EQ(paths, (std::vector<std::string>{"C:", "C:\\one", "C:\\two", "C:\\two\\f", "D:"}));
    EXPECT_EQ(has4, 0);
    EXPECT_EQ(has5, 1);
  }
  EXPECT_EQ(file_bytes(folder / "FileVersions.dbf") + file_bytes(folder / "FileVersions.cdx"),
            before);
}

TEST_F(Browse, AttributesAndTotalsAreSixtyFourBit) {
  ASSERT_NO_FATAL_FAILURE(two_drives());
  ASSERT_EQ(file("plugin://item", 7, 9), 1);
  ASSERT_EQ(file("db://jobs", 11, 6), 1);
  ASSERT_NO_FATAL_FAILURE(browse());
  int ind = 0, seq = 0, spare = 42, attrib = 0, icon = 0;
  uint32_t offset = 0;
  uint64_t size = 0;
  std::string time;
  ASSERT_EQ(GetRestoreFileAttribs("c:\\docs\\A.TXT", job, ind, offset, seq, size, time, spare,
                                  attrib, icon, 1),
            1);
  EXPECT_EQ(size, 5368709120ull);
  EXPECT_EQ(time, "1700000000");
  EXPECT_EQ(offset, 4096u);
  EXPECT_EQ(seq, 2);
  EXPECT_EQ(spare, 42);
  EXPECT_EQ(GetRestoreFileAttribs("System State\\Registry", job, ind, offset, seq, size, time,
                                  spare, attrib, icon, 1),
            code::failed);
  EXPECT_EQ(GetRestoreFileAttribs("System State\\Registry", job, ind, offset, seq, size, time,
                                  spare, attrib, icon, 0),
            1);

  uint64_t files = 0, bytes = 0;
  ASSERT_EQ(GetTotalFileSizeAndCount("C:", job, files, bytes), 1);
  EXPECT_EQ(files, 3u);
  EXPECT_EQ(bytes, 5368709120ull + 10 + 3);
  ASSERT_EQ(GetTotalFileSizeAndCount("C:\\Apps", job, files, bytes), 1);
  EXPECT_EQ(files, 0u);
  EXPECT_EQ(GetTotalFileSizeAndCount("C:\\nowhere", job, files, bytes), code::failed);
  ASSERT_EQ(GetPluginTotalFileSizeAndCount(job, files, bytes), 1);
  EXPECT_EQ(files, 2u);  // families 9 and 6
  EXPECT_EQ(bytes, 18u);

  int64_t b64 = 0, f64 = 0;
  bool done = false;
  EXPECT_EQ(GetFileStatistics("C:", job, b64, f64, done, 0, true), 1);
  EXPECT_EQ(b64, int64_t(5368709120ll + 13));
  EXPECT_EQ(GetFileStatistics("C:", job, b64, f64, done, 0, true), 1);
  EXPECT_EQ(f64, 3);
  EXPECT_EQ(GetFileStatistics("D:", job, b64, f64, done, 0, false), 1);  // adds nothing: no files
  EXPECT_EQ(f64, 3);
  // A folder that is not recorded counts nothing, not the whole set.
  EXPECT_EQ(GetFileStatistics("C:\\nowhere", job, b64, f64, done, 0, true), 0);
  EXPECT_EQ(f64, 0);
  bool complete = true;
  EXPECT_EQ(GetCurrentFileStatistics(b64, f64, complete), 1);
  EXPECT_FALSE(complete);
  EXPECT_EQ(SetCalcToComplete(), 1);
  EXPECT_EQ(GetCurrentFileStatistics(b64, f64, complete), 1);
  EXPECT_TRUE(complete);

  b64 = 100;
  f64 = 1;
  EXPECT_EQ(GetProgramDatabaseSizeForRestore(job, b64, f64, true), 1);
  EXPECT_EQ(b64, 111);
  EXPECT_EQ(f64, 2);
}

// A count walks each folder's rows under the table's lock when it can have it at once, checking
// the index once for the folder instead of before every row. What another handle (standing for
// another process) changed in the index or rebuilt between two counts is still seen, and while
// that handle holds the lock the count goes on without it, neither waiting nor releasing it.
TEST_F(Browse, CountsSeeAnIndexAnotherHandleChangedOrRebuiltAndNeverTakeItsLock) {
  ASSERT_NO_FATAL_FAILURE(two_drives());
  ASSERT_NO_FATAL_FAILURE(browse());
  const uint64_t all = 5368709120ull + 10 + 3;
  uint64_t files = 0, bytes = 0;
  ASSERT_EQ(GetTotalFileSizeAndCount("C:", job, files, bytes), 1);
  ASSERT_EQ(files, 3u);

  xbase::indexed_table other;
  ASSERT_EQ(other.open(db_host() / job / "FileVersions.dbf", versions_table().tags),
            xbase::code::success);
  xbase::table& t = other.data();
  // Moves the 3-byte file to parent `parent` through the index, as every writer does.
  const auto move_small_file = [&](int64_t parent) {
    for (int rc = t.top(); rc == xbase::code::success; rc = t.skip()) {
      int64_t size = 0;
      ASSERT_EQ(t.get_integer("SIZE", size), xbase::code::success);
      if (size == 3) {
        ASSERT_EQ(t.set_integer("PRV_FILEID", parent), xbase::code::success);
      }
    }
    ASSERT_EQ(t.flush(), xbase::code::success);
  };
  int64_t parent = 0;
  for (int rc = t.top(); rc == xbase::code::success && parent == 0; rc = t.skip()) {
    int64_t size = 0;
    t.get_integer("SIZE", size);
    if (size == 3) t.get_integer("PRV_FILEID", parent);
  }
  ASSERT_NE(parent, 0);

  struct step {
    const char* what;
    int64_t parent;
    bool rebuild;
    uint64_t files, bytes;
  };
  const step steps[] = {
      {"moved out of the set's folders", 999999, false, 2, all - 3},
      {"moved back, index rebuilt", parent, true, 3, all},
      {"moved out again", 999999, false, 2, all - 3},
  };
  for (const step& s : steps) {
    ASSERT_NO_FATAL_FAILURE(move_small_file(s.parent));
    if (s.rebuild) {
      ASSERT_EQ(t.lock_all(), xbase::code::success);
      ASSERT_EQ(other.index().rebuild(), xbase::code::success);
      ASSERT_EQ(t.unlock(), xbase::code::success);
    }
    ASSERT_EQ(GetTotalFileSizeAndCount("C:", job, files, bytes), 1) << s.what;
    EXPECT_EQ(files, s.files) << s.what;
    EXPECT_EQ(bytes, s.bytes) << s.what;
  }

  // The other handle holds the lock: the count neither waits for it nor ends it.
  ASSERT_EQ(t.lock_all(), xbase::code::success);
  ASSERT_EQ(GetTotalFileSizeAndCount("C:", job, files, bytes), 1);
  EXPECT_EQ(files, 2u);
  EXPECT_TRUE(t.locked());
  xbase::indexed_table third;
  ASSERT_EQ(third.open(db_host() / job / "FileVersions.dbf", versions_table().tags),
            xbase::code::success);
  EXPECT_EQ(third.data().lock_all(0), xbase::code::locked);
  ASSERT_EQ(t.unlock(), xbase::code::success);
  // Released, the lock is free for the next handle: the count took none of its own along.
  EXPECT_EQ(third.data().lock_all(0), xbase::code::success);
  EXPECT_EQ(third.data().unlock(), xbase::code::success);
  ASSERT_EQ(GetTotalFileSizeAndCount("C:", job, files, bytes), 1);
  EXPECT_EQ(third.data().lock_all(0), xbase::code::success);
  EXPECT_EQ(third.data().unlock(), xbase::code::success);
}

TEST_F(Browse, PathsSharingAHashKeepTheirOwnOffsets) {
  // The first pair of "C:\p\<number>" names whose hashes meet (a search of eight million
  // names, done once).
  const std::string first = "C:\\p\\412460", second = "C:\\p\\8101000";
  ASSERT_EQ(PathHash(first.c_str()), PathHash(second.c_str()));
  ASSERT_EQ(dir("C:", "C:"), 0);
  ASSERT_EQ(dir("p", "C:\\p"), 0);
  ASSERT_EQ(file(first, 1, 0, 111), 0);
  ASSERT_EQ(file(second, 1, 0, 222), 0);
  ASSERT_NO_FATAL_FAILURE(browse());
  uint32_t offset = 0;
  int seq = 0;
  EXPECT_EQ(GetPluginOffset(first.c_str(), offset, seq), 1);
  EXPECT_EQ(offset, 111u);
  EXPECT_EQ(GetPluginOffset(second.c_str(), offset, seq), 1);
  EXPECT_EQ(offset, 222u);
  EXPECT_EQ(GetPluginOffset("C:\\p\\none", offset, seq), 0);
  EXPECT_EQ(offset, 0u);
}

// The desktop counts a selection step by step, a folder each; the count is held between two
// steps while the cancel comes from another thread, and the next step counts no further item.
TEST_F(Browse, ACancelFromAnotherThreadLandsAtTheNextItem) {
  constexpr int folders = 3, per_folder = 100;
  ASSERT_EQ(dir("C:", "C:"), 0);
  for (int d = 0; d < folders; ++d) {
    const std::string folder = "C:\\d" + std::to_string(d);
    ASSERT_EQ(dir("d", folder), 0);
    for (int f = 0; f < per_folder; ++f) ASSERT_EQ(file(folder + "\\" + std::to_string(f)), 0);
  }
  ASSERT_NO_FATAL_FAILURE(browse());
  int64_t bytes = 0, files = 0;
  bool done = false;
  ASSERT_EQ(GetFileStatistics("C:\\d0", job, bytes, files, done, 0, true), 1);
  ASSERT_FALSE(done);
  ASSERT_EQ(files, per_folder);
  // Neither the cancel nor a poll waits for the count's lock.
  std::thread canceller([] { EXPECT_EQ(SetCalcToCancelled(), 1); });
  canceller.join();
  int64_t b = 0, f = 0;
  bool complete = true;
  EXPECT_EQ(GetCurrentFileStatistics(b, f, complete), 1);
  EXPECT_FALSE(complete);
  EXPECT_EQ(f, per_folder);
  EXPECT_EQ(GetFileStatistics("C:", job, bytes, files, done, 0, false), 1);
  EXPECT_TRUE(done);
  EXPECT_EQ(files, per_folder);
  EXPECT_EQ(GetCurrentFileStatistics(b, f, complete), 1);
  EXPECT_TRUE(complete);
  EXPECT_EQ(f, files);
}

TEST_F(Browse, TheProgramDatabaseLeavesOutTheSelectionTables) {
  ASSERT_EQ(dir("C:", "C:"), 0);
  ASSERT_NO_FATAL_FAILURE(browse());
  ASSERT_EQ(CloseVersionTables(), 0);
  for (const char* selection : {"BackupTreeTable.dbf", "restoretreetable.cdx", "RSTTEMP.DBF"})
    std::ofstream(db_host() / selection) << std::string(1000, 's');
  std::ofstream(db_host() / ".hidden") << "h";
  int64_t expected_bytes = 0, expected_files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(db_host())) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.starts_with("BackupTree") || name.starts_with("restoretree") ||
        name.starts_with("RSTTEMP") || name.starts_with("."))
      continue;
    expected_bytes += int64_t(e.file_size());
    ++expected_files;
  }
  int64_t bytes = 5, files = 5;
  EXPECT_EQ(GetProgramDatabaseSize(bytes, files, true), 1);
  EXPECT_EQ(bytes, expected_bytes);
  EXPECT_EQ(files, expected_files);
  EXPECT_GE(files, 9);  // the three tables of three files each, and the job's files
}

}  // namespace
}  // namespace qr::catalog
