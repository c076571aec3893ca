// A process with a change route (a member's desktop program) reads the tables read-only and
// hands every change to the service; the service's side (ApplyCatalogChange) makes it on
// tables of its own, removing or altering only the sets its caller may change. Here the route
// is the service's side itself, called in-process, for a caller who owns the "mine" sets.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/qrcatalog.h"
#include "catalog/tests/catalog_fixture.h"

namespace qr::catalog {
namespace {

using testing::backup_record;
using testing::dbf_row;
using testing::read_with_dbfread;
using testing::set_text;

// The caller's sets; the others are another user's.
const std::string mine = "5f3a0001", theirs = "5f3a0002", mine_too = "5f3a0003",
                  theirs_too = "5f3a0004", my_import = "5f3a0005", their_import = "5f3a0006";

// What the route was handed, and the folder the service's side works on.
std::vector<CatalogChange>& handed() {
  static std::vector<CatalogChange> changes;
  return changes;
}
std::string& service_folder() {
  static std::string folder;
  return folder;
}

int in_process_service(CatalogChange& change) {
  handed().push_back(change);
  ApplyCatalogChange(service_folder().c_str(), change, [](const char* key) {
    return std::set<std::string>{mine, mine_too, my_import}.count(key) != 0;
  });
  return code::success;
}

class RoutedChanges : public testing::CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    handed().clear();
    service_folder() = db_;
    // Volume 17 holds a set of the caller's, 18 another's, 19 one of each; two imports.
    struct set_on {
      std::string key;
      uint32_t volume;
      int activity;
    };
    const std::vector<set_on> sets = {{mine, 17, 0},       {theirs, 18, 0},
                                      {mine_too, 19, 0},   {theirs_too, 19, 0},
                                      {my_import, 0, 2},   {their_import, 0, 2}};
    for (const set_on& set : sets) {
      ASSERT_NO_FATAL_FAILURE(open_engine(set.key.c_str(), false));
      Backup b = backup_record(set.key, "20240101000000");
      b.ACTIVITY = set.activity;
      set_text(b.LOG_PTH, "C:\\Quorkeeper\\logs\\" + set.key + ".txt");
      set_text(b.BKPSET_PTH, "disk://D:\\V" + std::to_string(set.volume) + "\\s.qk7");
      ASSERT_EQ(AddNewBackupRecordEngine(b), 0);
    }
    for (uint32_t volume : {17u, 18u, 19u}) {
      Media m{};
      m.VOL_ID = volume;
      set_text(m.FILE_PTH, "D:\\V" + std::to_string(volume));
      m.TYPE = 1;
      ASSERT_EQ(AddMediaRecord(m), 1);
    }
    for (const set_on& set : sets) {
      if (set.volume == 0) continue;
      Medbkp l{};
      set_text(l.REC_ID, set.key);
      l.VOL_ID = set.volume;
      l.SEQ_NO = 1;
      ASSERT_EQ(AddMedBkpRecord(l), 1);
    }
    ASSERT_EQ(OpenDB(), 0);
    SetCatalogChangeRoute(in_process_service);
    ASSERT_EQ(OpenTablesUI((db_ + "\\").c_str()), 0);
  }
  void TearDown() override {
    SetCatalogChangeRoute(nullptr);
    CatalogTest::TearDown();
  }

  // The rows of a table by a column's text, with their deletion marks.
  std::map<std::string, bool> deleted_by(const char* table, const char* column) const {
    std::map<std::string, bool> out;
    for (const dbf_row& r : read_with_dbfread(db_host() / table).rows) out[r[column]] = r.deleted;
    return out;
  }
  std::map<std::string, std::string> log_paths() const {
    std::map<std::string, std::string> out;
    for (const dbf_row& r : read_with_dbfread(db_host() / "JobsTable.dbf").live())
      out[r["REC_ID"]] = r["LOG_PTH"];
    return out;
  }
};

TEST_F(RoutedChanges, TheProcessOpensItsTablesReadOnlyAndCreatesNone) {
  EXPECT_FALSE(state().jobs.desktop().data().writable());
  EXPECT_FALSE(state().media.media().data().writable());
  EXPECT_FALSE(state().media.medbkp().data().writable());
  ASSERT_EQ(OpenVersionTables((db_ + "\\").c_str(), mine.c_str()), 0);
  EXPECT_FALSE(state().index.desktop_files().data().writable());
  EXPECT_FALSE(state().index.versions().data().writable());
  ASSERT_EQ(CloseTablesUI(), 0);

  // A folder without tables keeps none: the service makes them, in its own folder only.
  const std::filesystem::path empty = db_host() / "empty";
  std::filesystem::create_directories(empty);
  EXPECT_NE(OpenTablesUI((db_ + "\\empty\\").c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_empty(empty));
  EXPECT_NE(OpenVersionTables((db_ + "\\").c_str(), "5f3a00ff"), 0);
  EXPECT_FALSE(std::filesystem::exists(db_host() / "5f3a00ff"));
  ASSERT_EQ(handed().size(), 1u);
  EXPECT_EQ(handed()[0].ACTION, catalog_change::make_tables);
  ASSERT_EQ(CloseTablesUI(), 0);
  std::filesystem::remove(db_host() / "MEDBKP.DBF");
  std::filesystem::remove(db_host() / "MEDBKP.CDX");
  ASSERT_EQ(OpenTablesUI((db_ + "\\").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(db_host() / "MEDBKP.DBF"));
  handed().clear();
  // Nothing here packs the job table either: the media view's walk leaves it to the service.
  const auto before = std::filesystem::last_write_time(db_host() / "JobsTable.dbf");
  ASSERT_EQ(OpenTablesUI((db_ + "\\").c_str()), 0);
  MediaTypes all{};
  all.all = 1;
  Backup set{};
  Media volume{};
  while (DisplayMediaBackups(all, set, volume) == 1) {
  }
  EXPECT_EQ(std::filesystem::last_write_time(db_host() / "JobsTable.dbf"), before);
  EXPECT_TRUE(handed().empty());
}

TEST_F(RoutedChanges, EachChangeTravelsAsItsRecord) {
  MediaTypes disks{};
  disks.family[1] = 1;
  Media added{};
  added.VOL_ID = 20;
  set_text(added.FILE_PTH, "D:\\V20");
  added.TYPE = 1;
  EXPECT_EQ(DeleteRecIDUI(mine.c_str()), 1);
  EXPECT_EQ(AddMediaRecordUI(added), 1);
  EXPECT_EQ(DelMediaRecordUI(17u), 1);
  EXPECT_EQ(DelMediaRecordUI("D:\\V20"), 1);
  EXPECT_EQ(ChangeMediaNameUI("D:\\V18", "D:\\V19", 1, false), code::refused);
  EXPECT_EQ(DeleteMediaTypeUI(disks), code::refused);
  EXPECT_EQ(DeleteImportsUI(), 1);
  EXPECT_EQ(PackAndCompress(), 1);
  ASSERT_EQ(QueryBackupTableByUI("REC_ID", mine_too.c_str(), ""), 0);
  EXPECT_EQ(ModifyBackupUI("LOG_PTH", " "), 0);

  ASSERT_EQ(handed().size(), 9u);
  const std::vector<int32_t> actions = {
      catalog_change::delete_set,    catalog_change::add_volume,    catalog_change::delete_volume,
      catalog_change::delete_volume_at, catalog_change::move_volume, catalog_change::delete_family,
      catalog_change::delete_imports, catalog_change::pack,         catalog_change::modify_set};
  for (size_t i = 0; i < actions.size(); ++i) EXPECT_EQ(handed()[i].ACTION, actions[i]) << i;
  EXPECT_STREQ(handed()[0].REC_ID, mine.c_str());
  EXPECT_EQ(handed()[1].MEDIA.VOL_ID, 20u);
  EXPECT_STREQ(handed()[1].MEDIA.FILE_PTH, "D:\\V20");
  EXPECT_EQ(handed()[2].VOL_ID, 17u);
  EXPECT_STREQ(handed()[3].PATH, "D:\\V20");
  EXPECT_STREQ(handed()[4].PATH, "D:\\V18");
  EXPECT_STREQ(handed()[4].NEW_PATH, "D:\\V19");
  EXPECT_EQ(handed()[4].TYPE, 1);
  EXPECT_EQ(handed()[5].TYPES.family[1], 1);
  EXPECT_STREQ(handed()[8].REC_ID, mine_too.c_str());
  EXPECT_STREQ(handed()[8].BKP_DATE, "20240101000000");
  EXPECT_STREQ(handed()[8].COLUMN, "LOG_PTH");
  EXPECT_STREQ(handed()[8].VALUE, "");
  // Arguments the function refuses never travel.
  EXPECT_EQ(DeleteRecIDUI("version"), code::failed);
  EXPECT_EQ(ModifyBackupUI("DESC", "x"), code::column_not_allowed);
  EXPECT_EQ(DelMediaRecordUI(std::string(300, 'x').c_str()), 0);
  EXPECT_EQ(handed().size(), 9u);
}

TEST_F(RoutedChanges, TheServiceChangesOnlyTheCallersSets) {
  EXPECT_EQ(DeleteRecIDUI(theirs.c_str()), code::refused);
  EXPECT_EQ(DeleteRecIDUI(mine.c_str()), 1);
  // A volume goes only when every set on it is the caller's.
  EXPECT_EQ(DelMediaRecordUI(18u), code::refused);
  EXPECT_EQ(DelMediaRecordUI("D:\\V19"), code::refused);
  EXPECT_EQ(ChangeMediaNameUI("D:\\V19", "D:\\V17", 1, false), code::refused);
  MediaTypes disks{};
  disks.family[1] = 1;
  EXPECT_EQ(DeleteMediaTypeUI(disks), code::refused);
  // The caller's imports go; another's stay.
  EXPECT_EQ(DeleteImportsUI(), 1);
  // A column of a set: its own, not another's.
  ASSERT_EQ(QueryBackupTableByUI("REC_ID", theirs_too.c_str(), ""), 0);
  EXPECT_EQ(ModifyBackupUI("LOG_PTH", " "), code::refused);
  ASSERT_EQ(QueryBackupTableByUI("REC_ID", mine_too.c_str(), ""), 0);
  EXPECT_EQ(ModifyBackupUI("LOG_PTH", " "), 0);
  ASSERT_EQ(CloseTablesUI(), 0);

  const auto jobs = deleted_by("JobsTable.dbf", "REC_ID");
  EXPECT_TRUE(jobs.at(mine));
  EXPECT_TRUE(jobs.at(my_import));
  for (const std::string& kept : {theirs, mine_too, theirs_too, their_import})
    EXPECT_FALSE(jobs.at(kept)) << kept;
  EXPECT_FALSE(std::filesystem::exists(db_host() / my_import));
  EXPECT_TRUE(std::filesystem::exists(db_host() / their_import / "BKPFILES.DBF"));
  const auto volumes = deleted_by("MEDIA.DBF", "VOL_ID");
  for (const char* v : {"17", "18", "19"}) EXPECT_FALSE(volumes.at(v)) << v;
  const auto links = deleted_by("MEDBKP.DBF", "REC_ID");
  EXPECT_FALSE(links.at(theirs_too));
  const auto logs = log_paths();
  EXPECT_EQ(logs.at(mine_too), "");
  EXPECT_EQ(logs.at(theirs_too), "C:\\Quorkeeper\\logs\\" + theirs_too + ".txt");
}

TEST_F(RoutedChanges, AVolumeOfTheCallersOwnSetsGoesAndMoves) {
  EXPECT_EQ(ChangeMediaNameUI("D:\\V17", "D:\\V19", 1, false), 1);
  EXPECT_EQ(DelMediaRecordUI(17u), 1);
  ASSERT_EQ(CloseTablesUI(), 0);
  EXPECT_TRUE(deleted_by("MEDIA.DBF", "VOL_ID").at("17"));
  for (const dbf_row& r : read_with_dbfread(db_host() / "JobsTable.dbf").live()) {
    if (r["REC_ID"] == mine) {
      EXPECT_EQ(r["BKPSET_PTH"], "disk://D:\\V19\\s.qk7");
    }
  }
}

TEST_F(RoutedChanges, TheServiceSideLeavesTheProcesssOtherTablesOpen) {
  // In the service: no route, and a job of the engine's with its tables open while a change
  // handed over is made. The job's handles stay open and go on recording.
  SetCatalogChangeRoute(nullptr);
  ASSERT_NO_FATAL_FAILURE(open_engine(mine_too.c_str(), false));
  const auto allow_all = [](const char*) { return true; };
  CatalogChange removal{};
  removal.ACTION = catalog_change::delete_set;
  set_text(removal.REC_ID, mine);
  EXPECT_EQ(ApplyCatalogChange(db_.c_str(), removal, allow_all), 1);
  CatalogChange volume{};
  volume.ACTION = catalog_change::delete_volume;
  volume.VOL_ID = 18;
  EXPECT_EQ(ApplyCatalogChange(db_.c_str(), volume, allow_all), 1);
  EXPECT_EQ(volume.RESULT, 1);
  Medbkp l{};
  set_text(l.REC_ID, mine_too);
  l.VOL_ID = 17;
  l.SEQ_NO = 2;
  EXPECT_EQ(AddMedBkpRecord(l), 1);
  int attrib = 0, icon = 0;
  uint32_t offset = 0;
  EXPECT_EQ(AddDirRecordEngine("C:", "C:", mine_too.c_str(), "0", attrib, offset, icon, 1, 0, 0),
            0);
  EXPECT_EQ(CloseTablesEngine(), 0);
  EXPECT_TRUE(deleted_by("JobsTable.dbf", "REC_ID").at(mine));
  EXPECT_TRUE(deleted_by("MEDIA.DBF", "VOL_ID").at("18"));
}

TEST_F(RoutedChanges, ForgettingALogBlanksTheSetsThatNameItAlone) {
  SetCatalogChangeRoute(nullptr);
  CatalogChange change{};
  change.ACTION = catalog_change::forget_log;
  set_text(change.PATH, "C:\\Quorkeeper\\logs\\" + theirs + ".txt");
  EXPECT_EQ(ApplyCatalogChange(db_.c_str(), change, nullptr), 0);
  const auto logs = log_paths();
  EXPECT_EQ(logs.at(theirs), "");
  EXPECT_EQ(logs.at(mine), "C:\\Quorkeeper\\logs\\" + mine + ".txt");
}

}  // namespace
}  // namespace qr::catalog
