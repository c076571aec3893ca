// Copying the catalogue into "Database" and packing the tables whose markers say rows were
// deleted: the results stay readable (by the library and by python3-dbfread) and get smaller.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/qrcatalog.h"
#include "catalog/tests/catalog_fixture.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/table.h"

namespace qr::catalog {
namespace {

using testing::dbf_contents;
using testing::file_size_of;
using testing::read_with_dbfread;

using row_values = std::vector<std::pair<std::string, std::string>>;

// Appends a row through a handle of its own (as another process would), deleted when asked.
void append(const std::filesystem::path& table, const row_values& values, bool deleted = false) {
  xbase::table t;
  ASSERT_EQ(t.open(table), xbase::code::success) << table;
  ASSERT_EQ(t.lock_all(), xbase::code::success);
  ASSERT_EQ(t.append_start(), xbase::code::success);
  for (const auto& [column, value] : values)
    ASSERT_EQ(t.set_text(column, value), xbase::code::success) << column;
  ASSERT_EQ(t.append(), xbase::code::success);
  if (deleted) {
    ASSERT_EQ(t.delete_row(), xbase::code::success);
  }
  ASSERT_EQ(t.unlock(), xbase::code::success);
}

class CopyAndPack : public testing::CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    ASSERT_EQ(OpenDB(), 0);
    ASSERT_EQ(OpenTablesUI((db_ + "\\").c_str()), 0);
  }

  // Records a small tree for a job, then leaves the engine's tables open for `current`.
  void record_job(const char* key, const char* current) {
    ASSERT_EQ(OpenTablesEngine(db_.c_str(), key, false), 0);
    int attrib = 0, icon = 0, seq = 1;
    uint32_t offset = 0;
    ASSERT_EQ(AddDirRecordEngine("C:", "C:", key, "0", attrib, offset, icon, 1, 0, 0), 0);
    for (const char* f : {"C:\\a.txt", "C:\\b.txt"})
      ASSERT_EQ(AddFilesRecordEngine(f + 3, f, "<file size=\"1\" time=\"2\">", key, seq, offset,
                                     attrib, icon, 0),
                0);
    ASSERT_EQ(CloseTablesEngine(), 0);
    ASSERT_EQ(OpenTablesEngine(db_.c_str(), current, false), 0);
  }

  std::filesystem::path copy() const { return db_host() / "Database"; }
};

TEST_F(CopyAndPack, CopyWithoutJobsDoesNothing) {
  ASSERT_EQ(OpenTablesEngine(db_.c_str(), "5f3a9c01", false), 0);
  EXPECT_EQ(CopyTables(), 0);
  EXPECT_FALSE(std::filesystem::exists(copy()));
  ASSERT_EQ(CloseTablesEngine(), 0);
  EXPECT_EQ(CopyTables(), code::failed);  // the engine's job table is not open
}

TEST_F(CopyAndPack, CopyHoldsEveryTableAndEachJobsIndex) {
  record_job("1a2b3c4d", "5f3a9c01");
  const auto jobs = db_host() / "JobsTable.dbf";
  append(jobs, {{"REC_ID", "1a2b3c4d"}, {"BKP_DATE", "20240101120000"}, {"MEDSEQINFO", "1,5;"}});
  append(jobs, {{"REC_ID", "5f3a9c01"}, {"BKP_DATE", "20240102120000"}});
  append(jobs, {{"REC_ID", "0000abcd"}, {"BKP_DATE", "20230101120000"}}, true);
  append(db_host() / "MEDIA.DBF",
         {{"VOL_ID", "42"}, {"H_TREEITEM", "55"}, {"FILE_PTH", "D:\\Sets"}});
  append(db_host() / "MEDBKP.DBF", {{"REC_ID", "1a2b3c4d"}, {"VOL_ID", "42"}});
  state().schedules.open(db_host());
  state().schedules.close();
  append(db_host() / "SCHLOGS.DBF", {{"SCH_NAME", "nightly"}, {"REC_ID", "1a2b3c4d"}});

  ASSERT_EQ(CopyTables(), 0);
  for (const char* table : {"JobsTable.dbf", "MEDBKP.DBF", "SCHLOGS.DBF", "SCHEDULE.DBF"}) {
    const dbf_contents source = read_with_dbfread(db_host() / table);
    const dbf_contents copied = read_with_dbfread(copy() / table);
    ASSERT_TRUE(copied.read) << table;
    EXPECT_EQ(copied.columns, source.columns) << table;
    ASSERT_EQ(copied.rows.size(), source.rows.size()) << table;
    for (size_t i = 0; i < source.rows.size(); ++i) {
      EXPECT_EQ(copied.rows[i].values, source.rows[i].values) << table << " row " << i;
      EXPECT_EQ(copied.rows[i].deleted, source.rows[i].deleted) << table << " row " << i;
    }
  }
  const dbf_contents media = read_with_dbfread(copy() / "MEDIA.DBF");
  ASSERT_EQ(media.rows.size(), 1u);
  EXPECT_EQ(media.rows[0]["FILE_PTH"], "D:\\Sets");
  EXPECT_EQ(media.rows[0]["H_TREEITEM"], "0");
  const dbf_contents copied_jobs = read_with_dbfread(copy() / "JobsTable.dbf");
  EXPECT_EQ(copied_jobs.rows[1]["MEDSEQINFO"], "1,5;");

  // Each job's index, but not the engine's own job (and no special key).
  for (const char* table : {"BKPFILES.DBF", "FileVersions.dbf"}) {
    const dbf_contents source = read_with_dbfread(db_host() / "1a2b3c4d" / table);
    const dbf_contents copied = read_with_dbfread(copy() / "1a2b3c4d" / table);
    ASSERT_TRUE(copied.read) << table;
    ASSERT_EQ(copied.rows.size(), 3u) << table;
    for (size_t i = 0; i < source.rows.size(); ++i)
      EXPECT_EQ(copied.rows[i].values, source.rows[i].values) << table << " row " << i;
  }
  EXPECT_FALSE(std::filesystem::exists(copy() / "5f3a9c01"));
  EXPECT_FALSE(std::filesystem::exists(copy() / "version"));
  EXPECT_FALSE(std::filesystem::exists(copy() / "0000abcd" / "BKPFILES.DBF"));

  // A second copy appends: unique tags keep a row from coming twice, the log has none.
  ASSERT_EQ(CopyTables(), 0);
  EXPECT_EQ(read_with_dbfread(copy() / "JobsTable.dbf").rows.size(), 4u);
  EXPECT_EQ(read_with_dbfread(copy() / "1a2b3c4d" / "BKPFILES.DBF").rows.size(), 3u);
  EXPECT_EQ(read_with_dbfread(copy() / "SCHLOGS.DBF").rows.size(), 2u);
  // The tables in use stay open where they were.
  EXPECT_TRUE(state().index.engine_files().is_open());
  EXPECT_EQ(state().index.engine_key(), "5f3a9c01");
}

TEST_F(CopyAndPack, PackWithoutMarkersChangesNothing) {
  append(db_host() / "JobsTable.dbf", {{"REC_ID", "1a2b3c4d"}}, true);
  const uintmax_t before = file_size_of(db_host() / "JobsTable.dbf");
  EXPECT_EQ(PackAndCompress(), 1);
  EXPECT_EQ(file_size_of(db_host() / "JobsTable.dbf"), before);
  EXPECT_EQ(read_with_dbfread(db_host() / "JobsTable.dbf").rows.size(), 2u);
  // The schedule tables were made along the way.
  EXPECT_TRUE(read_with_dbfread(db_host() / "SCHEDULE.DBF").read);
}

TEST_F(CopyAndPack, PackRemovesDeletedRowsWhereMarkersSaySo) {
  const auto jobs = db_host() / "JobsTable.dbf";
  const std::string long_list(3000, '7');
  for (int i = 0; i < 20; ++i)
    append(jobs,
           {{"REC_ID", "1000000" + std::to_string(i % 10)},
            {"BKP_DATE", std::to_string(i)},
            {"MEDSEQINFO", long_list}},
           i % 2 == 0);
  append(jobs, {{"REC_ID", "del_info"}, {"MED_TYPE", "1"}});
  const auto media = db_host() / "MEDIA.DBF";
  for (int i = 1; i <= 6; ++i)
    append(media, {{"VOL_ID", std::to_string(i)}, {"FILE_PTH", std::string(500, 'p')}}, i > 3);
  append(media, {{"OWNER", "del_info"}, {"TYPE", "1"}});
  const auto links = db_host() / "MEDBKP.DBF";
  append(links, {{"REC_ID", "10000001"}, {"VOL_ID", "1"}}, true);
  append(links, {{"REC_ID", "del_info"}, {"DEL_IND", "0"}});
  state().schedules.open(db_host());
  state().schedules.close();
  const auto logs = db_host() / "SCHLOGS.DBF";
  append(logs, {{"SCH_NAME", "gone"}}, true);
  append(logs, {{"REC_ID", "del_info"}, {"LST_STATUS", "1"}});

  const uintmax_t jobs_before = file_size_of(jobs),
                  memo_before = file_size_of(db_host() / "JobsTable.fpt");
  const uintmax_t media_before = file_size_of(media);
  EXPECT_EQ(PackAndCompress(), 1);
  EXPECT_LT(file_size_of(jobs), jobs_before);
  EXPECT_LT(file_size_of(db_host() / "JobsTable.fpt"), memo_before);
  EXPECT_LT(file_size_of(media), media_before);

  const dbf_contents packed_jobs = read_with_dbfread(jobs);
  ASSERT_TRUE(packed_jobs.read);
  EXPECT_EQ(packed_jobs.rows.size(), 12u);  // the format row, ten jobs, the marker
  for (const auto& r : packed_jobs.rows) {
    EXPECT_FALSE(r.deleted);
    if (r["REC_ID"] == "del_info") {
      EXPECT_EQ(r["MED_TYPE"], "0");
    }
    if (r["REC_ID"].starts_with("1000000")) {
      EXPECT_EQ(r["MEDSEQINFO"], long_list);
    }
  }
  const dbf_contents packed_media = read_with_dbfread(media);
  EXPECT_EQ(packed_media.rows.size(), 4u);
  EXPECT_EQ(packed_media.rows.back()["TYPE"], "0");
  // No marker was set on the links: their deleted row waits.
  EXPECT_EQ(read_with_dbfread(links).rows.size(), 2u);
  const dbf_contents packed_logs = read_with_dbfread(logs);
  ASSERT_EQ(packed_logs.rows.size(), 1u);
  EXPECT_EQ(packed_logs.rows[0]["LST_STATUS"], "0");

  // The catalogue reads on through its open handles, and a second pack finds nothing to do.
  catalog_table& desktop = state().jobs.desktop();
  ASSERT_EQ(desktop.data().top(), xbase::code::success);
  EXPECT_EQ(desktop.trimmed(jobs::rec_id), "version");
  EXPECT_EQ(PackAndCompress(), 1);
  EXPECT_EQ(read_with_dbfread(jobs).rows.size(), 12u);
}

TEST_F(CopyAndPack, PackNeedsTheDesktopTables) {
  ASSERT_EQ(CloseTablesUI(), 0);
  EXPECT_EQ(PackAndCompress(), code::failed);
}

}  // namespace
}  // namespace qr::catalog
