// Recording a backup set's folders and files into the job's file index: rows, identifiers,
// parents and versions as the engine leaves them, read back through the library and by
// python3-dbfread.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/qrcatalog.h"
#include "catalog/table_definitions.h"
#include "catalog/table_query.h"
#include "catalog/tests/catalog_fixture.h"
#include "catalog/version_writer.h"
#include "platform/security/thread_identity.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/table.h"

namespace qr::catalog {
namespace {

using testing::caught_warnings;
using testing::dbf_contents;
using testing::dbf_row;
using testing::read_with_dbfread;

constexpr const char* job = "5f3a9c01";

class Recording : public testing::CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    recording_session& session = state().index.session();
    session.set_rows_per_hold(recording_session::default_rows_per_hold);
    session.set_release_times(recording_session::default_longest_hold,
                              recording_session::default_idle_release);
    ASSERT_NO_FATAL_FAILURE(open_engine(job, false));
  }

  int dir(const std::string& name, const std::string& path, int type = 0, int nonselect = 0,
          const char* time = "0") {
    int attrib = 0x10, icon = 3;
    uint32_t offset = 77;
    return AddDirRecordEngine(name.c_str(), path.c_str(), job, time, attrib, offset, icon, 2,
                              nonselect, type);
  }
  int file(const std::string& path, uint64_t size = 10, uint32_t time = 1700000000, int type = 0,
           const char* key = job) {
    const std::string size_time = "<file size=\"" + std::to_string(size) + "\" time=\"" +
                                  std::to_string(time) + "\"> </file>";
    const size_t slash = path.rfind('\\');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int seq = 3, attrib = 0x20, icon = -1;
    uint32_t offset = 4096;
    return AddFilesRecordEngine(name.c_str(), path.c_str(), size_time.c_str(), key, seq, offset,
                                attrib, icon, type);
  }

  static bool held() {
    std::lock_guard lock(state().mutex);
    return state().index.session().held();
  }
  // A FileVersions.dbf row written as another writer would (not through recording).
  static void add_version(const version_row& row) {
    std::lock_guard lock(state().mutex);
    ASSERT_EQ(append_version_row(state().index.versions(), row), code::success);
  }

  // Only the row count ends a hold, however slowly the test runs.
  static void hold_long() {
    state().index.session().set_release_times(std::chrono::hours(1), std::chrono::hours(1));
  }

  // Both tables as dbfread reads them, after the engine closed them.
  dbf_contents files() const { return read_with_dbfread(db_host() / job / "BKPFILES.DBF"); }
  dbf_contents versions() const { return read_with_dbfread(db_host() / job / "FileVersions.dbf"); }

  // FILE_ID by FILE_PTH, and the FileVersions.dbf row by FILE_ID.
  static std::map<std::string, std::string> ids_by_path(const dbf_contents& f) {
    std::map<std::string, std::string> out;
    for (const dbf_row& r : f.rows) out[r["FILE_PTH"]] = r["FILE_ID"];
    return out;
  }
  static std::map<std::string, dbf_row> versions_by_id(const dbf_contents& v) {
    std::map<std::string, dbf_row> out;
    for (const dbf_row& r : v.rows) out[r["FILE_ID"]] = r;
    return out;
  }
};

TEST_F(Recording, ATreeOfFoldersAndFiles) {
  // Long paths, names that are not ASCII, and deep nesting.
  const std::string long_name(300, 'n');
  const std::string german =
      "Gr\xC3\xBC\xC3\x9F"
      "e";
  const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC";
  std::vector<std::string> folders = {"C:\\data", "C:\\data\\" + german,
                                      "C:\\data\\" + german + "\\" + japanese};
  std::string deep = "C:\\data";
  for (int i = 0; i < 40; ++i) folders.push_back(deep += "\\level" + std::to_string(i));
  const std::string long_folder = "C:\\data\\" + long_name;
  folders.push_back(long_folder);
  // A name whose 240th byte falls inside a character (a euro sign at bytes 239 to 241).
  const std::string cut_leaf = std::string(238, 'x') + "\xE2\x82\xAC" + ".txt";

  ASSERT_EQ(dir("C:", "C:"), code::recorded_under_folder);
  for (const std::string& f : folders) {
    const size_t slash = f.rfind('\\');
    ASSERT_EQ(dir(f.substr(slash + 1), f), code::recorded_under_folder) << f;
  }
  const std::vector<std::string> files = {
      "C:\\data\\readme.txt", "C:\\data\\" + german + "\\" + japanese + "\\" + german + ".doc",
      deep + "\\bottom.bin", long_folder + "\\" + long_name + ".txt",
      long_folder + "\\" + cut_leaf};
  for (const std::string& f : files) ASSERT_EQ(file(f, 5000000000ull, 1234), 0) << f;
  EXPECT_EQ(dir("C:", "C:"), code::recorded_alone);  // recorded already: nothing written
  EXPECT_EQ(dir("data", "C:\\data"), code::recorded_alone);
  ASSERT_EQ(CloseTablesEngine(), 0);

  const dbf_contents f = this->files();
  const dbf_contents v = versions();
  ASSERT_TRUE(f.read);
  ASSERT_TRUE(v.read);
  const size_t rows = 1 + folders.size() + files.size();
  ASSERT_EQ(f.rows.size(), rows);
  ASSERT_EQ(v.rows.size(), rows);
  const auto ids = ids_by_path(f);
  const auto by_id = versions_by_id(v);
  for (size_t i = 0; i < rows; ++i) {
    const dbf_row& r = f.rows[i];
    const std::string& path = r["FILE_PTH"];
    EXPECT_EQ(r["FILE_ID"], std::to_string(i + 1)) << path;
    EXPECT_EQ(r["HASH"], std::to_string(PathHash(path.c_str()))) << path;
    // The marker names the row with the highest identifier, and only that one.
    EXPECT_EQ(r["MAX_FILEID"], i + 1 == rows ? "1" : "0") << path;
    EXPECT_EQ(r["SORT_IND"], "0");
    EXPECT_EQ(r["FILE_TYPE"], "0");
    EXPECT_EQ(r["UPDT_VERS"], "");
    const bool is_file = i > folders.size();
    EXPECT_EQ(r["FILE_IND"], is_file ? "1" : "0") << path;
    // The shown name: the last step, cut to the column without splitting a character.
    const std::string leaf = path == "C:" ? "C:" : path.substr(path.rfind('\\') + 1);
    const std::string shown = leaf == cut_leaf ? std::string(238, 'x') : leaf.substr(0, 240);
    EXPECT_EQ(r["FILE_NAME"], shown) << path;

    const dbf_row& ver = by_id.at(r["FILE_ID"]);
    EXPECT_EQ(ver["REC_ID"], job);
    EXPECT_EQ(ver["FILE_TYPE"], "0");
    EXPECT_EQ(ver["FILE_IND"], r["FILE_IND"]);
    EXPECT_EQ(ver["VERSION"], "1");
    EXPECT_EQ(ver["MAX_VERS"], "1");
    EXPECT_EQ(ver["CHK_ID_IND"], "0");
    EXPECT_EQ(ver["COMPL_IND"], "0");
    EXPECT_EQ(ver["COMMON_IND"], "0");
    EXPECT_EQ(ver["NONSEL_IND"], "0");
    EXPECT_EQ(ver["SIZE"], is_file ? "5000000000" : "0") << path;
    EXPECT_EQ(ver["TIME"], is_file ? "1234" : "0") << path;
    EXPECT_EQ(ver["SEQ_NO"], is_file ? "3" : "2");
    EXPECT_EQ(ver["OFFSET"], is_file ? "4096" : "77");
    EXPECT_EQ(ver["ATTRIB"], is_file ? "32" : "16");
    EXPECT_EQ(ver["ICON"], is_file ? "-1" : "3");
    // Each row hangs under the row of its folder; the drive at the top.
    const std::string parent = path == "C:" ? "" : path.substr(0, path.rfind('\\'));
    EXPECT_EQ(ver["PRV_FILEID"], parent.empty() ? "0" : ids.at(parent)) << path;
  }

  // Read back through the library, as the desktop program does.
  ASSERT_EQ(OpenVersionTables((db_ + "\\").c_str(), job), 0);
  for (const std::string& path : files)
    EXPECT_EQ(std::to_string(state().index.FindFileIdOfPath(path)), ids.at(path)) << path;
  EXPECT_EQ(std::to_string(state().index.FindFileIdOfPath("c:\\DATA\\README.TXT")),
            ids.at("C:\\data\\readme.txt"));
  EXPECT_EQ(state().index.FindFileIdOfPath("C:\\data\\readme.tx"), 0u);
  EXPECT_EQ(QueryFilesTableUI(".NOT.DELETED().AND.FILE_IND = 1", "ASCEND(UPPER(FILE_NAME))"),
            code::row_found);
  EXPECT_EQ(QueryFilesTableUI(".NOT.DELETED().AND.FILE_TYPE = 4", ""), code::no_row);
  EXPECT_EQ(QueryFilesTableUI("FILE_ID = ", ""), code::query_refused);
  EXPECT_EQ(CloseVersionTables(), 0);
}

TEST_F(Recording, FoldersNeedTheirParentsAndRootsNeedNone) {
  struct step {
    const char* name;
    const char* path;
    int result;
  };
  const step steps[] = {
      {"dir", "C:\\dir", code::no_parent},        // C: is not recorded yet
      {"C:", "C:", code::recorded_under_folder},  // a drive is top-level
      {"dir", "C:\\dir", code::recorded_under_folder},
      {"dir", "C:\\DIR", code::recorded_under_folder},  // another folder on this file system
      {"share", "\\\\srv\\share\\dir", code::no_parent},
      {"share", "\\\\srv\\share", code::recorded_under_folder},  // a share root is top-level
      {"dir", "\\\\srv\\share\\dir", code::recorded_under_folder},
      {"srv", "\\\\srv", code::no_parent},  // no share: not a root
      // One leading backslash and one more: a root from the top of the current drive.
      {"bar", "\\foo\\bar", code::recorded_under_folder},
      {"baz", "\\foo\\bar\\baz", code::recorded_under_folder},
      {"foo", "\\foo", code::no_parent},
      {"loose", "loose", code::no_parent},
  };
  for (const step& s : steps) EXPECT_EQ(dir(s.name, s.path), s.result) << s.path;
  EXPECT_EQ(file("C:\\nowhere\\a.txt"), code::no_parent);
  EXPECT_EQ(file("C:\\DIR\\a.txt"), code::recorded_under_folder);
  EXPECT_EQ(file("C:\\dir\\a.txt"), code::recorded_under_folder);
  EXPECT_EQ(file("c:\\dIr\\b.txt"), code::recorded_under_folder);  // found ignoring case
  ASSERT_EQ(CloseTablesEngine(), 0);

  const dbf_contents f = files();
  const auto ids = ids_by_path(f);
  const auto by_id = versions_by_id(versions());
  ASSERT_EQ(f.rows.size(), 10u);
  for (const dbf_row& r : f.rows) {
    if (r["FILE_PTH"] == "\\foo\\bar") {
      EXPECT_EQ(r["FILE_NAME"], "\\foo\\bar");
    }
    if (r["FILE_PTH"] == "\\\\srv\\share") {
      EXPECT_EQ(r["FILE_NAME"], "\\\\srv\\share");
    }
    if (r["FILE_PTH"] == "\\\\srv\\share\\dir") {
      EXPECT_EQ(r["FILE_NAME"], "dir");
    }
  }
  auto parent_of = [&](const std::string& path) { return by_id.at(ids.at(path))["PRV_FILEID"]; };
  EXPECT_EQ(parent_of("C:"), "0");
  EXPECT_EQ(parent_of("\\\\srv\\share"), "0");
  EXPECT_EQ(parent_of("\\foo\\bar"), "0");
  EXPECT_EQ(parent_of("\\foo\\bar\\baz"), ids.at("\\foo\\bar"));
  EXPECT_EQ(parent_of("\\\\srv\\share\\dir"), ids.at("\\\\srv\\share"));
  // Folders that differ only in case are two folders, each with its own files.
  EXPECT_EQ(parent_of("C:\\DIR\\a.txt"), ids.at("C:\\DIR"));
  EXPECT_EQ(parent_of("C:\\dir\\a.txt"), ids.at("C:\\dir"));
  EXPECT_NE(ids.at("C:\\DIR"), ids.at("C:\\dir"));
}

// The engine may record its rows on a thread of its own: a row recorded directly (a plug-in's)
// first lets those go in, and the recording thread's own rows do not wait for themselves.
TEST_F(Recording, RowsRecordedBehindGoInBeforeARowRecordedDirectly) {
  ASSERT_EQ(dir("C:", "C:"), code::recorded_under_folder);
  int settles = 0;
  std::vector<int> behind_results;
  SetRowsBehindSettle([&] {
    ++settles;
    // The folder the engine handed over before: recorded now, by its recording thread.
    std::thread([&] {
      MarkRowsBehindThread();
      behind_results.push_back(dir("behind", "C:\\behind"));
      behind_results.push_back(file("C:\\behind\\first.txt"));
    }).join();
  });
  EXPECT_EQ(file("C:\\behind\\direct.txt"), code::recorded_under_folder);
  SetRowsBehindSettle({});
  EXPECT_EQ(settles, 1);
  EXPECT_EQ(behind_results, (std::vector<int>{code::recorded_under_folder,
                                              code::recorded_under_folder}));
  // Without a recorder, nothing waits.
  EXPECT_EQ(file("C:\\behind\\later.txt"), code::recorded_under_folder);
  EXPECT_EQ(settles, 1);
}

TEST_F(Recording, FoldersWithEqualHashesAreBothRecorded) {
  ASSERT_EQ(PathHash("C:\\data\\AQ"), PathHash("C:\\data\\BA"));
  ASSERT_EQ(dir("C:", "C:"), 0);
  ASSERT_EQ(dir("data", "C:\\data"), 0);
  EXPECT_EQ(dir("AQ", "C:\\data\\AQ"), code::recorded_under_folder);
  EXPECT_EQ(dir("BA", "C:\\data\\BA"), code::recorded_under_folder);
  EXPECT_EQ(file("C:\\data\\AQ\\one"), code::recorded_under_folder);
  EXPECT_EQ(file("C:\\data\\BA\\two"), code::recorded_under_folder);
  // The same after the hold on the tables ended, when the lookups go through the index.
  ASSERT_EQ(QueryFilesTableEngine("FILE_ID > 0", ""), code::row_found);
  EXPECT_EQ(dir("BA", "C:\\data\\BA"), code::recorded_alone);
  EXPECT_EQ(file("C:\\data\\BA\\three"), code::recorded_under_folder);
  EXPECT_EQ(file("C:\\data\\AQ\\four"), code::recorded_under_folder);
  ASSERT_EQ(CloseTablesEngine(), 0);
  const auto ids = ids_by_path(files());
  const auto by_id = versions_by_id(versions());
  EXPECT_EQ(ids.size(), 8u);
  for (const char* f : {"C:\\data\\AQ\\one", "C:\\data\\AQ\\four"})
    EXPECT_EQ(by_id.at(ids.at(f))["PRV_FILEID"], ids.at("C:\\data\\AQ")) << f;
  for (const char* f : {"C:\\data\\BA\\two", "C:\\data\\BA\\three"})
    EXPECT_EQ(by_id.at(ids.at(f))["PRV_FILEID"], ids.at("C:\\data\\BA")) << f;
}

TEST_F(Recording, SystemStateAndPluginItems) {
  int attrib = 0, icon = 9, seq = 1;
  uint32_t offset = 0;
  // An object before its root hangs at the top.
  EXPECT_EQ(
      AddFilesRecordEngine("early", "System State\\early", "", job, seq, offset, attrib, icon, 4),
      code::recorded_alone);
  EXPECT_EQ(dir("System State", "System State", 4, 1, "99"), code::recorded_alone);
  EXPECT_EQ(AddFilesRecordEngine("Registry", "System State\\Registry", "", job, seq, offset, attrib,
                                 icon, 4),
            code::recorded_alone);
  EXPECT_EQ(dir("Other", "Other root", 5), code::recorded_alone);
  // Plug-in items have no parent; a share root's own path keeps its whole name.
  ASSERT_EQ(dir("C:", "C:"), 0);
  ASSERT_EQ(dir("share", "\\\\srv\\share"), 0);
  EXPECT_EQ(file("C:\\db\\catalog.dbf", 700, 5, 6), code::recorded_alone);
  EXPECT_EQ(file("\\\\SRV\\share", 1, 1, 6), code::recorded_alone);
  EXPECT_EQ(AddFilesRecordEngine("x", "C:\\plug\\x", "", job, seq, offset, attrib, icon, 7),
            code::recorded_alone);
  ASSERT_EQ(CloseTablesEngine(), 0);

  const dbf_contents f = files();
  const auto ids = ids_by_path(f);
  const auto by_id = versions_by_id(versions());
  std::map<std::string, dbf_row> row_of;
  for (const dbf_row& r : f.rows) row_of[r["FILE_PTH"]] = r;

  const std::string root = ids.at("System State");
  EXPECT_EQ(row_of["System State"]["FILE_TYPE"], "4");
  EXPECT_EQ(by_id.at(root)["TIME"], "99");
  EXPECT_EQ(by_id.at(root)["NONSEL_IND"], "1");
  EXPECT_EQ(by_id.at(root)["FILE_IND"], "0");
  for (const char* object : {"System State\\early", "System State\\Registry"}) {
    const dbf_row& r = row_of[object];
    EXPECT_EQ(r["FILE_TYPE"], "4");
    EXPECT_EQ(r["FILE_IND"], "0");
    const dbf_row& ver = by_id.at(r["FILE_ID"]);
    EXPECT_EQ(ver["FILE_IND"], "1");
    EXPECT_EQ(ver["NONSEL_IND"], "1");
    EXPECT_EQ(ver["ICON"], "9");
    EXPECT_EQ(ver["SIZE"], "0");
  }
  EXPECT_EQ(by_id.at(ids.at("System State\\early"))["PRV_FILEID"], "0");
  EXPECT_EQ(by_id.at(ids.at("System State\\Registry"))["PRV_FILEID"], root);
  EXPECT_EQ(row_of["Other root"]["FILE_TYPE"], "5");

  const dbf_row& plugin = row_of["C:\\db\\catalog.dbf"];
  EXPECT_EQ(plugin["FILE_NAME"], "catalog.dbf");
  EXPECT_EQ(plugin["FILE_TYPE"], "0");
  EXPECT_EQ(plugin["FILE_IND"], "1");
  EXPECT_EQ(by_id.at(plugin["FILE_ID"])["FILE_TYPE"], "6");
  EXPECT_EQ(by_id.at(plugin["FILE_ID"])["PRV_FILEID"], "0");
  EXPECT_EQ(by_id.at(plugin["FILE_ID"])["SIZE"], "700");
  EXPECT_EQ(row_of["\\\\SRV\\share"]["FILE_NAME"], "\\\\SRV\\share");
  EXPECT_EQ(row_of["C:\\plug\\x"]["FILE_NAME"], "x");
  EXPECT_EQ(by_id.at(ids.at("C:\\plug\\x"))["SIZE"], "0");
}

TEST_F(Recording, RefusalsWriteNothing) {
  ASSERT_EQ(dir("C:", "C:"), 0);
  EXPECT_EQ(file("C:\\missing\\a.txt"), code::no_parent);
  EXPECT_EQ(file("C:\\a.txt", 1, 1, 0, "../../etc"), code::bad_job_key);
  EXPECT_EQ(file("C:\\a.txt", 1, 1, 0, nullptr), code::bad_job_key);
  // The same file reported twice is two rows.
  EXPECT_EQ(file("C:\\twice.txt"), 0);
  EXPECT_EQ(file("C:\\twice.txt"), 0);
  ASSERT_EQ(CloseTablesEngine(), 0);
  EXPECT_EQ(file("C:\\late.txt"), code::query_not_made);
  EXPECT_EQ(dir("late", "C:\\late"), code::query_not_made);
  const dbf_contents f = files();
  ASSERT_EQ(f.rows.size(), 3u);
  EXPECT_EQ(f.rows[1]["FILE_PTH"], "C:\\twice.txt");
  EXPECT_EQ(f.rows[2]["FILE_PTH"], "C:\\twice.txt");
  EXPECT_EQ(f.rows[2]["FILE_ID"], "3");
  EXPECT_EQ(versions().rows.size(), 3u);
}

TEST_F(Recording, IdentifiersContinueAcrossOpensAndALostMarker) {
  ASSERT_EQ(dir("C:", "C:"), 0);
  ASSERT_EQ(file("C:\\one"), 0);
  ASSERT_EQ(CloseTablesEngine(), 0);

  // The marker is lost: no row carries it.
  {
    xbase::table t;
    ASSERT_EQ(t.open(db_host() / job / "BKPFILES.DBF"), xbase::code::success);
    for (uint32_t recno = 1; recno <= 2; ++recno) {
      ASSERT_EQ(t.go(recno), xbase::code::success);
      ASSERT_EQ(t.set_integer("MAX_FILEID", 0), xbase::code::success);
    }
    ASSERT_EQ(t.flush(), xbase::code::success);
  }
  ASSERT_EQ(OpenTablesEngine(db_.c_str(), job, false), 0);
  ASSERT_EQ(file("C:\\two"), 0);
  ASSERT_EQ(file("C:\\three"), 0);
  ASSERT_EQ(CloseTablesEngine(), 0);
  const dbf_contents f = files();
  ASSERT_EQ(f.rows.size(), 4u);
  EXPECT_EQ(f.rows[2]["FILE_ID"], "3");
  EXPECT_EQ(f.rows[3]["FILE_ID"], "4");
  int marked = 0;
  for (const dbf_row& r : f.rows) marked += r["MAX_FILEID"] == "1";
  EXPECT_EQ(marked, 1);
  EXPECT_EQ(f.rows[3]["MAX_FILEID"], "1");
}

TEST_F(Recording, OtherHandlesSeeTheRowsOnceTheHoldEnds) {
  ASSERT_EQ(dir("C:", "C:"), 0);
  ASSERT_EQ(file("C:\\one"), 0);
  // A query of the engine's own table ends the hold: the tables are unlocked and whole.
  ASSERT_EQ(QueryFilesTableEngine(".NOT.DELETED().AND.MAX_FILEID = 1", ""), code::row_found);
  EXPECT_EQ(state().index.engine_files().trimmed(files::file_pth), "C:\\one");
  EXPECT_EQ(testing::rows_if_unlocked(db_host() / job / "BKPFILES.DBF"), 2);
}

TEST_F(Recording, AnotherProcessReadsTheRowsWhileTheEngineWaits) {
  ASSERT_EQ(dir("C:", "C:"), 0);
  ASSERT_EQ(dir("data", "C:\\data"), 0);
  ASSERT_EQ(file("C:\\data\\one"), 0);
  // The engine now waits (at a prompt for the next medium, say) and calls nothing. Another
  // process finds the rows through the index, and can take the tables' locks, soon.
  const std::filesystem::path folder = db_host() / job;
  const std::string wanted =
      ".NOT.DELETED().AND.HASH = " + std::to_string(PathHash("C:\\data\\one"));
  // The version writer's thread is let finish its row first: a thread caught inside the
  // allocator by the fork would leave the child's allocator locked for good.
  state().index.versions();
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    for (int tries = 0; tries < 500; ++tries) {
      catalog_table files;
      table_query query;
      if (files.open(folder / "BKPFILES.DBF", files_table(), code::open_failed, code::create_failed,
                     false) == code::success &&
          query.start(files, wanted) == code::row_found &&
          testing::rows_if_unlocked(folder / "FileVersions.dbf") == 3) {
        query.free();
        ::_exit(0);
      }
      query.free();
      ::usleep(10000);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no rows seen in five seconds";
  // The engine goes on where it was.
  EXPECT_EQ(file("C:\\data\\two"), 0);
  ASSERT_EQ(CloseTablesEngine(), 0);
  const auto ids = ids_by_path(files());
  EXPECT_EQ(versions_by_id(versions()).at(ids.at("C:\\data\\two"))["PRV_FILEID"],
            ids.at("C:\\data"));
}

// Items keep coming with no pause that would end a hold, and the row count is far off: a hold
// as old as the longest hold still ends at the next item, and another writer gets the lock.
TEST_F(Recording, AHoldEndsOnceOldEnoughWhileItemsKeepComing) {
  const auto table = db_host() / job / "BKPFILES.DBF";
  struct hold_case {
    const char* what;
    std::chrono::hours longest_hold;
    int expected_lock;
  };
  const hold_case cases[] = {
      {"a hold of no length ends at each item", std::chrono::hours(0), xbase::code::success},
      {"a young hold is kept", std::chrono::hours(1), xbase::code::locked},
  };
  xbase::table other;
  ASSERT_EQ(other.open(table), xbase::code::success);
  ASSERT_EQ(dir("C:", "C:"), 0);
  ASSERT_EQ(dir("data", "C:\\data"), 0);
  int item = 0;
  for (const hold_case& c : cases) {
    SCOPED_TRACE(c.what);
    state().index.session().set_release_times(c.longest_hold, std::chrono::hours(1));
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(file("C:\\data\\" + std::to_string(item++)), 0);
      const int rc = other.lock_all(0);
      EXPECT_EQ(rc, c.expected_lock) << i;
      if (rc == xbase::code::success) {
        ASSERT_EQ(other.unlock(), xbase::code::success);
      }
    }
  }
}

TEST_F(Recording, ALongJobLetsOthersWriteBetweenHolds) {
  hold_long();
  state().index.session().set_rows_per_hold(4);
  const auto table = db_host() / job / "BKPFILES.DBF";
  xbase::table other;
  ASSERT_EQ(other.open(table), xbase::code::success);
  ASSERT_EQ(dir("C:", "C:"), 0);
  ASSERT_EQ(dir("data", "C:\\data"), 0);
  ASSERT_EQ(file("C:\\data\\1"), 0);
  EXPECT_EQ(other.lock_all(0), xbase::code::locked);  // held while items come
  ASSERT_EQ(file("C:\\data\\2"), 0);                  // the fourth row ends the hold
  ASSERT_EQ(other.lock_all(0), xbase::code::success);
  uint32_t count = 0;
  EXPECT_EQ(other.record_count(count), xbase::code::success);
  EXPECT_EQ(count, 4u);
  ASSERT_EQ(other.unlock(), xbase::code::success);
  // The next hold goes on with the identifiers and finds the folders again.
  for (int i = 3; i <= 9; ++i) ASSERT_EQ(file("C:\\data\\" + std::to_string(i)), 0) << i;
  ASSERT_EQ(CloseTablesEngine(), 0);
  const dbf_contents f = files();
  ASSERT_EQ(f.rows.size(), 11u);
  const auto by_id = versions_by_id(versions());
  for (size_t i = 0; i < f.rows.size(); ++i) {
    EXPECT_EQ(f.rows[i]["FILE_ID"], std::to_string(i + 1));
    EXPECT_EQ(f.rows[i]["MAX_FILEID"], i + 1 == f.rows.size() ? "1" : "0") << i;
    if (i >= 2) {
      EXPECT_EQ(by_id.at(f.rows[i]["FILE_ID"])["PRV_FILEID"], "2") << i;
    }
  }
}

// A hold may write as many rows as half the table held when it began, never fewer than the
// rows per hold nor more than twice that, and remembers no more folders than the rows per
// hold: the rows after which another handle takes the lock.
TEST_F(Recording, AHoldsRowAllowanceGrowsWithTheTable) {
  hold_long();
  state().index.session().set_rows_per_hold(4);
  xbase::table other;
  ASSERT_EQ(other.open(db_host() / job / "BKPFILES.DBF"), xbase::code::success);
  std::vector<uint32_t> ends;
  const auto recorded = [&](int rc) {
    ASSERT_EQ(rc, 0);
    if (other.lock_all(0) != xbase::code::success) return;
    uint32_t count = 0;
    EXPECT_EQ(other.record_count(count), xbase::code::success);
    ends.push_back(count);
    ASSERT_EQ(other.unlock(), xbase::code::success);
  };
  ASSERT_NO_FATAL_FAILURE(recorded(dir("C:", "C:")));
  ASSERT_NO_FATAL_FAILURE(recorded(dir("data", "C:\\data")));
  for (int i = 3; i <= 42; ++i)
    ASSERT_NO_FATAL_FAILURE(recorded(file("C:\\data\\" + std::to_string(i)))) << i;
  // Holds of 4 rows while the table holds fewer than 8, then half of what it held, then 8.
  EXPECT_EQ(ends, (std::vector<uint32_t>{4, 8, 12, 18, 26, 34, 42}));
  // A hold of 8 rows that records folders ends with its fourth folder remembered (C:\data,
  // looked up for the first, and three new ones) as the fourth new one is appended.
  for (int i = 1; i <= 6; ++i) {
    const std::string name = "f" + std::to_string(i);
    ASSERT_NO_FATAL_FAILURE(recorded(dir(name, "C:\\data\\" + name))) << i;
  }
  EXPECT_EQ(ends, (std::vector<uint32_t>{4, 8, 12, 18, 26, 34, 42, 46}));
  ASSERT_EQ(CloseTablesEngine(), 0);
  EXPECT_EQ(files().rows.size(), 48u);
}

// FileVersions.dbf rows are appended on a thread of their own while the calls go on: whatever
// uses the table next finds every row the calls recorded before it.
TEST_F(Recording, TheNextUseOfTheTablesFindsEveryRowRecorded) {
  constexpr int count = 3000;  // more than the writer's queue holds
  const auto record = [&] {
    ASSERT_EQ(dir("C:", "C:"), 0);
    ASSERT_EQ(dir("data", "C:\\data"), 0);
    for (int i = 0; i < count; ++i) ASSERT_EQ(file("C:\\data\\" + std::to_string(i)), 0) << i;
  };
  const auto files_under_data = [&] {
    const dbf_contents v = versions();
    int under = 0;
    for (const dbf_row& r : v.rows) under += r["PRV_FILEID"] == "2";
    return std::pair(v.rows.size(), under);
  };
  const std::pair<size_t, int> all{count + 2, count};

  // A query of the version table, at once.
  hold_long();
  ASSERT_NO_FATAL_FAILURE(record());
  int rows = 0;
  {
    std::lock_guard lock(state().mutex);  // as the library's callers hold it
    for (int rc = state().index.query_versions(".NOT.DELETED().AND.PRV_FILEID = 2", "");
         rc == code::row_found || rc == code::success; rc = state().index.versions_query().skip())
      ++rows;
  }
  EXPECT_EQ(rows, count);
  ASSERT_EQ(CloseTablesEngine(), 0);
  EXPECT_EQ(files_under_data(), all);

  // The tables closed in the middle of a hold, by each of the closes.
  for (int (*close)() : {&CloseTablesEngine, &CloseVersionTables}) {
    std::filesystem::remove_all(db_host() / job);
    ASSERT_NO_FATAL_FAILURE(open_engine(job, false));
    hold_long();
    ASSERT_NO_FATAL_FAILURE(record());
    ASSERT_TRUE(held());
    ASSERT_EQ(close(), 0);
    EXPECT_EQ(files_under_data(), all);
    EXPECT_EQ(files().rows.size(), all.first);
  }
}

// Threads of this process whose effective user is `uid`.
int threads_acting_as(uid_t uid) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      unsigned real = 0, effective = 0;
      if (std::sscanf(line.c_str(), "Uid: %u %u", &real, &effective) == 2) {
        count += effective == uid;
        break;
      }
    }
  }
  return count;
}

// The writer's thread acts as the job's user, as the job's thread that started it does: it
// ends with the job's tables, and no thread of the service stays that user after the job.
TEST_F(Recording, TheWriterThreadEndsWithTheTablesAndKeepsNoUsersIdentity) {
  if (::geteuid() != 0) GTEST_SKIP() << "taking another user's identity needs root";
  constexpr uint32_t nobody = 65534;
  // The job's thread records and closes its tables as its user.
  std::thread([&] {
    sec::identity_scope as_user(sec::identity{nobody, nobody, {}});
    ASSERT_EQ(as_user.taken(), sec::result::ok);
    ASSERT_EQ(dir("C:", "C:"), 0);
    ASSERT_EQ(file("C:\\a.txt"), 0);
    ASSERT_EQ(CloseTablesEngine(), 0);
  }).join();
  // The hold's watch, which the job's thread started too, leaves at its next look once no
  // hold is left; the writer must not stay either. (A guard of half a minute: the writer of
  // old stayed for good.)
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (threads_acting_as(nobody) != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(threads_acting_as(nobody), 0);
  EXPECT_EQ(versions().rows.size(), 2u);
}

// A FileVersions.dbf row refused by its table (here: another row holds its identifier under
// the job's key) is reported with its code, and the hold ends as for any failure.
class RecordingAFailedVersion : public Recording {
 protected:
  void SetUp() override {
    Recording::SetUp();
    hold_long();
    // The row the third item's version will collide with.
    version_row taken{0, 1, 0, 0, 0, 2};  // a file of family 0 under C:\data
    taken.file_id = 3;
    taken.set_rec_id(job);
    ASSERT_NO_FATAL_FAILURE(add_version(taken));
  }
};

TEST_F(RecordingAFailedVersion, IsReportedWhenTheHoldEndsAndTheNextItemsGoOn) {
  state().index.session().set_rows_per_hold(3);
  xbase::table other;
  ASSERT_EQ(other.open(db_host() / job / "FileVersions.dbf"), xbase::code::success);
  ASSERT_EQ(dir("C:", "C:"), 0);
  ASSERT_EQ(dir("data", "C:\\data"), 0);
  EXPECT_EQ(file("C:\\data\\a"), code::versions_append_failed);
  // The hold is over: another handle takes the lock at once.
  ASSERT_EQ(other.lock_all(0), xbase::code::success);
  ASSERT_EQ(other.unlock(), xbase::code::success);
  EXPECT_EQ(file("C:\\data\\b"), 0);
  ASSERT_EQ(CloseTablesEngine(), 0);
  const auto ids = ids_by_path(files());
  EXPECT_EQ(ids.at("C:\\data\\a"), "3");
  EXPECT_EQ(ids.at("C:\\data\\b"), "4");
  const dbf_contents v = versions();
  ASSERT_EQ(v.rows.size(), 4u);  // the colliding row, C:, data and b
  EXPECT_EQ(versions_by_id(v).at("4")["PRV_FILEID"], "2");
}

TEST_F(RecordingAFailedVersion, IsReportedByTheNextCallOrTheClose) {
  ASSERT_EQ(dir("C:", "C:"), 0);
  ASSERT_EQ(dir("data", "C:\\data"), 0);
  // The failure comes after the call returned: the next recording call once it is known (a
  // look at the version table waits for the writer, and ends no hold) reports it in place of
  // its own result, after ending the hold; its item is recorded all the same.
  ASSERT_EQ(file("C:\\data\\a"), 0);
  {
    std::lock_guard lock(state().mutex);
    state().index.versions();
  }
  ASSERT_TRUE(held());
  EXPECT_EQ(file("C:\\data\\b"), code::versions_append_failed);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(file("C:\\data\\" + std::to_string(i)), 0);
  ASSERT_EQ(CloseTablesEngine(), 0);
  const auto ids = ids_by_path(files());
  EXPECT_EQ(ids.at("C:\\data\\b"), "4");
  EXPECT_EQ(versions_by_id(versions()).at("4")["PRV_FILEID"], "2");

  // No call is left to report it: the close does, and the next job starts clean.
  ASSERT_NO_FATAL_FAILURE(open_engine(job, false));
  hold_long();
  version_row taken{0, 1, 0, 0, 0, 2};  // a file of family 0 under C:\data
  taken.file_id = 200;
  taken.set_rec_id(job);
  ASSERT_NO_FATAL_FAILURE(add_version(taken));
  uint32_t last = 0;
  for (const dbf_row& r : files().rows) last = std::max<uint32_t>(last, std::stoul(r["FILE_ID"]));
  for (uint32_t id = last + 1; id < 200; ++id)
    ASSERT_EQ(file("C:\\data\\x" + std::to_string(id)), 0) << id;
  EXPECT_EQ(file("C:\\data\\200"), 0);
  caught_warnings().clear();
  EXPECT_EQ(CloseTablesEngine(), 0);
  ASSERT_EQ(caught_warnings().size(), 1u);
  EXPECT_NE(caught_warnings()[0].find("FileVersions.dbf"), std::string::npos);
  EXPECT_NE(caught_warnings()[0].find(std::to_string(code::versions_append_failed)),
            std::string::npos);
  ASSERT_NO_FATAL_FAILURE(open_engine(job, false));
  EXPECT_EQ(file("C:\\data\\201"), 0);
  EXPECT_EQ(CloseTablesEngine(), 0);
  EXPECT_EQ(caught_warnings().size(), 1u);
}

}  // namespace
}  // namespace qr::catalog
