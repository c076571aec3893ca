// Recording a finished backup set for the engine: the media list of a set that spans media,
// the system-state size row, the removal of imported sets, and a whole recorded job as
// python3-dbfread reads its tables.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/media_sequence.h"
#include "catalog/qrcatalog.h"
#include "catalog/tests/catalog_fixture.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/table.h"

namespace qr::catalog {
namespace {

using testing::backup_record;
using testing::dbf_row;
using testing::read_with_dbfread;
using testing::set_text;

constexpr const char* job = "5f3a9c01";

TEST(MediaSequence, EntriesAreReadOneByOne) {
  struct lookup {
    const char* list;
    int position;
    bool found;
    int medium;
  };
  const lookup cases[] = {
      {"1,5;2,6;3,9;", 2, true, 6},
      {"1,5;2,6;3,9;", 4, false, 0},
      // Position 1 is not found inside the entry of position 11.
      {"11,7;1,5;", 1, true, 5},
      {"11,7;1,5;", 11, true, 7},
      {"11,7;", 1, false, 0},
      {"21,7;", 1, false, 0},
      {"1,57;", 1, true, 57},
      // A position listed twice keeps its first entry.
      {"1,5;1,9;", 1, true, 5},
      // Malformed entries are passed over.
      {"x,1;2,6;", 2, true, 6},
      {"1,;1,4;", 1, true, 4},
      {"1,5x;1,4;", 1, true, 4},
      {"1,99999999999;", 1, false, 0},
      {",5;;;1", 1, false, 0},
      // A list cut short after its last number.
      {"1,5;2,6", 2, true, 6},
      {"", 1, false, 0},
  };
  for (const lookup& c : cases) {
    int medium = -42;
    EXPECT_EQ(find_medium(c.list, c.position, medium), c.found) << c.list << " @" << c.position;
    EXPECT_EQ(medium, c.found ? c.medium : -42) << c.list << " @" << c.position;
  }
  EXPECT_EQ(media_sequence_entry(12, 1700000000), "12,1700000000;");
}

class BackupSet : public testing::CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(open_engine(job, false));
  }

  std::vector<dbf_row> jobs_rows() const {
    return read_with_dbfread(db_host() / "JobsTable.dbf").live();
  }
  const dbf_row* jobs_row(const std::vector<dbf_row>& rows, const std::string& key) const {
    for (const dbf_row& r : rows)
      if (r["REC_ID"] == key) return &r;
    return nullptr;
  }
};

TEST_F(BackupSet, TheMediaListOfALongChainRoundTrips) {
  Backup b = backup_record(job, "20240131120000");
  ASSERT_EQ(AddNewBackupRecordEngine(b), 0);
  // The engine lists up to 499 media; medium numbers are times or set ids.
  std::mt19937 random(7);
  std::vector<int> media(500);
  std::string expected;
  for (int position = 1; position < 500; ++position) {
    media[size_t(position)] = int(random() % 2000000000);
    ASSERT_EQ(AddMediaSeq(job, media[size_t(position)], position), 0) << position;
    expected += std::to_string(position) + "," + std::to_string(media[size_t(position)]) + ";";
  }
  for (int position = 1; position < 500; ++position) {
    int medium = 0;
    ASSERT_EQ(GetMediaNum(job, position, medium), 1) << position;
    EXPECT_EQ(medium, media[size_t(position)]) << position;
  }
  int medium = -7;
  EXPECT_EQ(GetMediaNum(job, 500, medium), 0);
  EXPECT_EQ(GetMediaNum(job, 0, medium), 0);
  EXPECT_EQ(medium, -7);
  ASSERT_EQ(CloseTablesEngine(), 0);
  const auto rows = jobs_rows();
  const dbf_row* r = jobs_row(rows, job);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ((*r)["MEDSEQ_IND"], "1");
  EXPECT_EQ((*r)["MEDSEQINFO"], expected);
}

TEST_F(BackupSet, MediaListsOfShortSetsAndMissingJobs) {
  Backup b = backup_record(job, "20240131120000");
  ASSERT_EQ(AddNewBackupRecordEngine(b), 0);
  int medium = -7;
  // No list yet.
  EXPECT_EQ(GetMediaNum(job, 1, medium), 0);
  EXPECT_EQ(AddMediaSeq(job, 5, 1), 0);
  EXPECT_EQ(AddMediaSeq(job, 6, 2), 0);
  EXPECT_EQ(GetMediaNum(job, 2, medium), 1);
  EXPECT_EQ(medium, 6);
  medium = -7;
  EXPECT_EQ(GetMediaNum(job, 3, medium), 0);
  EXPECT_EQ(medium, -7);
  // Positions 11 and 1: each finds its own entry.
  EXPECT_EQ(AddMediaSeq(job, 7, 11), 0);
  EXPECT_EQ(GetMediaNum(job, 1, medium), 1);
  EXPECT_EQ(medium, 5);
  EXPECT_EQ(GetMediaNum(job, 11, medium), 1);
  EXPECT_EQ(medium, 7);

  // Jobs without a row, and keys that are not keys, find nothing and write nothing.
  for (const char* key : {"5f3a9c02", "", "5f3a9c01x", "a' .OR. 'b", "it's \"odd\""}) {
    EXPECT_EQ(AddMediaSeq(key, 1, 1), code::failed) << key;
    EXPECT_EQ(GetMediaNum(key, 1, medium), code::failed) << key;
  }
  EXPECT_EQ(AddMediaSeq(nullptr, 1, 1), code::failed);
  ASSERT_EQ(CloseTablesEngine(), 0);
  EXPECT_EQ(AddMediaSeq(job, 1, 1), code::query_not_made);
  EXPECT_EQ(GetMediaNum(job, 1, medium), code::query_not_made);
  const auto rows = jobs_rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ((*jobs_row(rows, job))["MEDSEQINFO"], "1,5;2,6;11,7;");
}

TEST_F(BackupSet, TheSystemStateSizeRow) {
  int bytes = 11, files = 22;
  EXPECT_EQ(GetSysStateSize(bytes, files), 0);
  EXPECT_EQ(bytes, 11);
  EXPECT_EQ(files, 22);
  bytes = 52000;
  files = 310;
  EXPECT_EQ(UpdateSysStateSize(bytes, files), 1);
  bytes = 99999999;
  files = 999999;
  EXPECT_EQ(UpdateSysStateSize(bytes, files), 1);  // the same row again
  // Sizes the columns cannot hold are stored as the largest they hold, with a warning; a
  // negative total overflowed its int on the way and is as large.
  struct size_case {
    int bytes, files;
    int stored_bytes, stored_files;
    size_t warnings;
  };
  for (const size_case& c :
       {size_case{100000000, 1, 99999999, 1, 1}, size_case{1, 1000000, 1, 999999, 1},
        size_case{-1, 1, 99999999, 1, 1}, size_case{2000000000, -5, 99999999, 999999, 2},
        size_case{99999999, 999999, 99999999, 999999, 0}}) {
    testing::caught_warnings().clear();
    int b = c.bytes, f = c.files;
    EXPECT_EQ(UpdateSysStateSize(b, f), 1) << c.bytes << " " << c.files;
    EXPECT_EQ(testing::caught_warnings().size(), c.warnings) << c.bytes << " " << c.files;
    EXPECT_EQ(GetSysStateSize(bytes, files), 1);
    EXPECT_EQ(bytes, c.stored_bytes) << c.bytes;
    EXPECT_EQ(files, c.stored_files) << c.files;
  }
  ASSERT_EQ(CloseTablesEngine(), 0);
  EXPECT_EQ(UpdateSysStateSize(bytes, files), code::failed);
  EXPECT_EQ(GetSysStateSize(bytes, files), code::failed);

  const auto rows = jobs_rows();
  ASSERT_EQ(rows.size(), 2u);
  const dbf_row& r = rows[1];
  EXPECT_EQ(r["REC_ID"], "00000000");
  EXPECT_EQ(r["MAX_SEQ_NO"], "99999999");
  EXPECT_EQ(r["SEQ_NO"], "999999");
  EXPECT_EQ(r["MED_TYPE"], "-1");
  EXPECT_EQ(r["BKP_DATE"], "");
  EXPECT_EQ(r["FILES"], "");
}

TEST_F(BackupSet, TheDesktopAddsTheSystemStateSizeToItsTotals) {
  ASSERT_EQ(CloseTablesEngine(), 0);
  int64_t bytes = 5, files = 6;
  // The desktop's table is not open: nothing changes.
  EXPECT_EQ(GetSysStateSizeUI(bytes, files, true), code::failed);
  EXPECT_EQ(bytes, 5);
  ASSERT_EQ(OpenTablesUI((db_ + "\\").c_str()), 0);
  auto& totals = state().index.totals();
  EXPECT_EQ(GetSysStateSizeUI(bytes, files, true), 0);
  EXPECT_EQ(bytes, 0);
  EXPECT_EQ(files, 0);
  EXPECT_EQ(totals.bytes, 0u);

  ASSERT_EQ(OpenTablesEngine(db_.c_str(), job, true), 0);
  int b = 52000, f = 310;
  ASSERT_EQ(UpdateSysStateSize(b, f), 1);
  bytes = 1000;
  files = 10;
  EXPECT_EQ(GetSysStateSizeUI(bytes, files, false), 1);
  EXPECT_EQ(bytes, 53000);
  EXPECT_EQ(files, 320);
  EXPECT_EQ(totals.bytes, 53000u);
  EXPECT_EQ(totals.files, 320u);
  EXPECT_EQ(GetSysStateSizeUI(bytes, files, true), 1);
  EXPECT_EQ(bytes, 52000);
  EXPECT_EQ(files, 310);
  EXPECT_EQ(totals.files, 310u);
}

TEST_F(BackupSet, TheJobRowWaitsForTheFileIndex) {
  int attrib = 0, icon = 0, seq = 1;
  uint32_t offset = 0;
  ASSERT_EQ(AddDirRecordEngine("C:", "C:", job, "0", attrib, offset, icon, 1, 0, 0), 0);
  ASSERT_EQ(AddFilesRecordEngine("a", "C:\\a", "<file size=\"1\" time=\"2\">", job, seq, offset,
                                 attrib, icon, 0),
            0);
  ASSERT_TRUE(state().index.session().held());
  Backup b = backup_record(job, "20240131120000");
  ASSERT_EQ(AddNewBackupRecordEngine(b), 0);
  // Once the row is there, the job's index is free and whole for every other reader.
  EXPECT_EQ(testing::rows_if_unlocked(db_host() / job / "BKPFILES.DBF"), 2);
}

// A backup to a disk folder as the engine and its media layer record it, read back by
// python3-dbfread.
TEST_F(BackupSet, ARecordedJobAsAnOutsideReaderSeesIt) {
  int attrib = 0x10, icon = 0, seq = 1;
  uint32_t offset = 0;
  ASSERT_EQ(AddDirRecordEngine("C:", "C:", job, "0", attrib, offset, icon, 1, 0, 0), 0);
  ASSERT_EQ(AddDirRecordEngine("docs", "C:\\docs", job, "0", attrib, offset, icon, 1, 0, 0), 0);
  attrib = 0x20;
  for (const char* f : {"C:\\docs\\a.txt", "C:\\docs\\b.txt"})
    ASSERT_EQ(AddFilesRecordEngine(f + 8, f, "<file size=\"100\" time=\"1700000000\">", job, seq,
                                   offset, attrib, icon, 0),
              0);
  // The media layer: a fixed folder seen for the first time, then this job's link to it.
  const char* folder = "D:\\Sets";
  ASSERT_EQ(DoesVolumeExist(folder, 1), 0);
  Media m{};
  m.VOL_ID = 1706702400;
  set_text(m.FILE_PTH, folder);
  m.INIT_DATE = 1706702400;
  m.TYPE = 1;
  m.FORMAT = 1;
  m.NUM_WRITE = 1;
  ASSERT_EQ(AddMediaRecord(m), 1);
  Medbkp l{};
  set_text(l.REC_ID, job);
  l.VOL_ID = 1706702400;
  l.SEQ_NO = 1;
  ASSERT_EQ(AddMedBkpRecord(l), 1);
  // The engine: the set's row, then its media list.
  Backup b = backup_record(job, "20240131120000");
  b.FILES = 2;
  b.BYTES = 200;
  ASSERT_EQ(AddNewBackupRecordEngine(b), 0);
  ASSERT_EQ(AddMediaSeq(job, 1706702400, 1), 0);
  ASSERT_EQ(CloseTablesEngine(), 0);

  const auto rows = jobs_rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["REC_ID"], "version");
  EXPECT_EQ(rows[0]["SCRIPT"], "7.1");
  testing::expect_columns(rows[1], {{"REC_ID", job},
                                    {"SCRIPT", "Documents"},
                                    {"BKP_DATE", "20240131120000"},
                                    {"BKPSET_PTH", "disk://D:\\Sets\\Documents.qk7"},
                                    {"FILES", "2"},
                                    {"BYTES", "200"},
                                    {"STATUS_IND", "1"},
                                    {"ACTIVITY", "0"},
                                    {"MED_TYPE", "1"},
                                    {"MEDSEQ_IND", "1"},
                                    {"MEDSEQINFO", "1,1706702400;"}});

  const auto volumes = read_with_dbfread(db_host() / "MEDIA.DBF");
  ASSERT_TRUE(volumes.read);
  ASSERT_EQ(volumes.rows.size(), 1u);
  testing::expect_columns(volumes.rows[0], {{"VOL_ID", "1706702400"},
                                            {"FILE_PTH", folder},
                                            {"HASH", std::to_string(PathHash("D:\\SETS"))},
                                            {"NUM_WRITE", "2"},
                                            {"INIT_DATE", "1706702400"},
                                            {"TYPE", "1"},
                                            {"FORMAT", "1"},
                                            {"FULL_IND", "0"},
                                            {"H_TREEITEM", "0"}});

  const auto links = read_with_dbfread(db_host() / "MEDBKP.DBF");
  ASSERT_EQ(links.rows.size(), 1u);
  testing::expect_columns(links.rows[0], {{"REC_ID", job},
                                          {"VOL_ID", "1706702400"},
                                          {"SET_NUM", "0"},
                                          {"SEQ_NO", "1"},
                                          {"DEL_IND", "0"}});

  const auto files = read_with_dbfread(db_host() / job / "BKPFILES.DBF");
  ASSERT_EQ(files.rows.size(), 4u);
  EXPECT_EQ(files.rows[3]["FILE_PTH"], "C:\\docs\\b.txt");
  EXPECT_EQ(files.rows[3]["MAX_FILEID"], "1");
}

class DeleteImports : public testing::EngineTablesTest {
 protected:
  // `script_path`: what the job's request named, when not the fixture's job script.
  void add(const char* key, int activity, bool folder, const char* script_path = nullptr) {
    Backup b = backup_record(key, "20240131120000");
    b.ACTIVITY = activity;
    if (script_path != nullptr) set_text(b.SCRIPT_PTH, script_path);
    ASSERT_EQ(AddNewBackupRecordEngine(b), 0);
    if (folder) {
      std::filesystem::create_directories(db_host() / key);
      std::ofstream(db_host() / key / "BKPFILES.DBF") << "x";
      std::ofstream(db_host() / key / "FileVersions.dbf") << "x";
    }
  }
  void open_desktop() {
    ASSERT_EQ(CloseTablesEngine(), 0);
    ASSERT_EQ(OpenTablesUI((db_ + "\\").c_str()), 0);
  }
  std::vector<dbf_row> live_rows() const {
    return read_with_dbfread(db_host() / "JobsTable.dbf").live();
  }
};

TEST_F(DeleteImports, WithoutImportsNothingChanges) {
  add("5f3a0001", 0, true);
  open_desktop();
  EXPECT_EQ(DeleteImportsUI(), 1);
  ASSERT_EQ(CloseTablesUI(), 0);
  EXPECT_EQ(live_rows().size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(db_host() / "5f3a0001"));
}

TEST_F(DeleteImports, ImportsGoWithTheirFolders) {
  add("5f3a0001", 0, true);
  add("5f3a0002", 2, true);
  add("5f3a0003", 1, false);
  add("5f3a0004", 2, true);
  // Imports recorded before imports had their own ACTIVITY: the row names the set it read
  // where a backup's names its job script.
  add("5f3a0005", 0, true, "E:\\sets\\Earlier.QK7");
  add("5f3a0006", 0, true, "tape://Local/QUORLITH[00.03.00]");
  // A file whose name begins with "." stays, and so does its folder.
  std::ofstream(db_host() / "5f3a0004" / ".keep") << "x";
  open_desktop();
  EXPECT_EQ(DeleteImportsUI(), 1);
  ASSERT_EQ(CloseTablesUI(), 0);
  EXPECT_FALSE(std::filesystem::exists(db_host() / "5f3a0005"));
  EXPECT_FALSE(std::filesystem::exists(db_host() / "5f3a0006"));
  EXPECT_FALSE(std::filesystem::exists(db_host() / "5f3a0002"));
  EXPECT_TRUE(std::filesystem::exists(db_host() / "5f3a0004" / ".keep"));
  EXPECT_FALSE(std::filesystem::exists(db_host() / "5f3a0004" / "BKPFILES.DBF"));
  EXPECT_TRUE(std::filesystem::exists(db_host() / "5f3a0001" / "BKPFILES.DBF"));
  std::vector<std::string> keys;
  for (const dbf_row& r : live_rows()) keys.push_back(r["REC_ID"]);
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "5f3a0001", "5f3a0003", "del_info"}));
  EXPECT_EQ(live_rows().back()["MED_TYPE"], "1");
  // Packing removes them for good.
  ASSERT_EQ(OpenTablesUI((db_ + "\\").c_str()), 0);
  EXPECT_EQ(PackAndCompress(), 1);
  ASSERT_EQ(CloseTablesUI(), 0);
  EXPECT_EQ(read_with_dbfread(db_host() / "JobsTable.dbf").rows.size(), 4u);
}

TEST_F(DeleteImports, AFolderThatCannotBeListedStopsEverything) {
  add("5f3a0002", 2, false);
  add("5f3a0004", 2, true);
  open_desktop();
  EXPECT_EQ(DeleteImportsUI(), code::failed);
  ASSERT_EQ(CloseTablesUI(), 0);
  EXPECT_EQ(live_rows().size(), 3u);
  EXPECT_TRUE(std::filesystem::exists(db_host() / "5f3a0004" / "BKPFILES.DBF"));
}

}  // namespace
}  // namespace qr::catalog
