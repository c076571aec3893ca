// Taking volumes and media families out of the catalogue, and moving a volume's sets to a new
// location, as python3-dbfread then reads the tables.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_table.h"
#include "catalog/qrcatalog.h"
#include "catalog/table_definitions.h"
#include "catalog/tests/catalog_fixture.h"

namespace qr::catalog {
namespace {

using testing::backup_record;
using testing::dbf_row;
using testing::read_with_dbfread;
using testing::set_text;

// One volume for record() to write: id, path and type become VOL_ID, FILE_PTH and TYPE of its
// Media record.
struct medium {
  uint32_t id;
  const char* path;
  int type;
};

// A set with one file on each of its positions.
struct recorded_set {
  // Names the job's folder below the database folder as well as its rows, which is how the tests
  // find a set's own tables.
  std::string key;
  // The position is written as SEQ_NO both in the file's row and in the link to the volume. That
  // shared number tells which files of a set lie on which volume.
  std::vector<std::pair<uint32_t, int>> links;  // volume, position
  std::string set_path = "disk://D:\\Old\\Mon.qk7";
};

// A test records through the engine, deletes or moves through the engine or the desktop, closes
// the tables and only then reads the final state with dbfread.
class MediaDeletion : public testing::CatalogTest {
 protected:
  // Records the volumes, then each set with its files, links and a schedule-log row, through
  // the engine; the engine's tables stay open for job "5f3a0000" afterwards.
  void record(const std::vector<medium>& volumes, const std::vector<recorded_set>& sets) {
    // The engine is opened once per set, because the folder and file rows belong to the tables in
    // that job's own folder.
    for (const recorded_set& set : sets) {
      // An ASSERT inside a helper leaves just that helper. This wrapper makes record() stop too,
      // instead of writing into tables that did not open.
      ASSERT_NO_FATAL_FAILURE(open_engine(set.key.c_str(), false));
      int attrib = 0, icon = 0;
      uint32_t offset = 0;
      // The drive goes in first, then its folder, then the files below it, so each row's parent is
      // already there.
      ASSERT_EQ(AddDirRecordEngine("C:", "C:", set.key.c_str(), "0", attrib, offset, icon, 1, 0, 0),
                0);
      ASSERT_EQ(
          AddDirRecordEngine("d", "C:\\d", set.key.c_str(), "0", attrib, offset, icon, 1, 0, 0), 0);
      for (auto [volume, position] : set.links) {
        // Position 2 gives "C:\d\on2", so files on different volumes never share a path within a
        // set.
        const std::string file = "C:\\d\\on" + std::to_string(position);
        int seq = position;
        ASSERT_EQ(AddFilesRecordEngine("f", file.c_str(), "<file size=\"1\" time=\"2\">",
                                       set.key.c_str(), seq, offset, attrib, icon, 0),
                  0);
      }
      Backup b = backup_record(set.key, "20240101000000");
      set_text(b.BKPSET_PTH, set.set_path);
      ASSERT_EQ(AddNewBackupRecordEngine(b), 0);
    }
    // None of the recorded sets has this key, so the engine is not left open on a job that a test
    // is about to delete.
    ASSERT_NO_FATAL_FAILURE(open_engine("5f3a0000", false));
    for (const medium& m : volumes) {
      Media r{};
      r.VOL_ID = m.id;
      set_text(r.FILE_PTH, m.path);
      r.TYPE = m.type;
      ASSERT_EQ(AddMediaRecord(r), 1);
    }
    // The schedule log is written through a table object of its own, opened beside the engine's
    // and closed to the rest of the fixture: it is local to this function.
    catalog_table logs;
    ASSERT_EQ(logs.open(db_host() / "SCHLOGS.DBF", schedule_log_table(), code::open_failed,
                        code::create_failed),
              code::success);
    for (const recorded_set& set : sets) {
      for (auto [volume, position] : set.links) {
        Medbkp l{};
        set_text(l.REC_ID, set.key);
        l.VOL_ID = volume;
        l.SEQ_NO = position;
        ASSERT_EQ(AddMedBkpRecord(l), 1);
      }
      // A new row is started, filled and then appended, in that order. One is written per link, so
      // a set on two volumes has two log rows under the same key.
      ASSERT_EQ(logs.data().append_start(), 0);
      ASSERT_EQ(logs.set_text(schedule_log::rec_id, set.key), 0);
      ASSERT_EQ(logs.data().append(), 0);
    }
  }
  // The engine's tables are closed before the desktop opens the same folder, so what a test then
  // does runs on the desktop's tables alone.
  void open_desktop() {
    ASSERT_EQ(CloseTablesEngine(), 0);
    ASSERT_EQ(OpenTablesUI((db_ + "\\").c_str()), 0);
  }
  // The rows of a table by the text of a column, with their deletion marks.
  std::map<std::string, bool> deleted_by(const char* table, const char* column) const {
    std::map<std::string, bool> out;
    // Reads deleted rows as well as live ones. When several rows have the same text in the column,
    // the last one in the table decides the mark.
    for (const dbf_row& r : read_with_dbfread(db_host() / table).rows) out[r[column]] = r.deleted;
    return out;
  }
  std::map<std::string, bool> files_of(const std::string& key) const {
    return deleted_by((key + "/BKPFILES.DBF").c_str(), "FILE_PTH");
  }
  // Returns deleted rows too, so a test can tell a row that was packed away from one that is
  // merely marked.
  std::vector<dbf_row> versions_of(const std::string& key) const {
    return read_with_dbfread(db_host() / key / "FileVersions.dbf").rows;
  }
};

// Two separate sets on two volumes: deleting the first volume has to reach its link, job row, log
// row and folder, and leave the second set's untouched.
TEST_F(MediaDeletion, AVolumeOfASingleMediumSetTakesTheSetAlong) {
  ASSERT_NO_FATAL_FAILURE(record({{17, "D:\\Old", 1}, {18, "E:\\Other", 1}},
                                 {{"5f3a0001", {{17, 1}}}, {"5f3a0002", {{18, 1}}}}));
  EXPECT_EQ(DelMediaRecord(17u), 1);
  ASSERT_EQ(CloseTablesEngine(), 0);
  const auto jobs = deleted_by("JobsTable.dbf", "REC_ID");
  EXPECT_TRUE(jobs.at("5f3a0001"));
  EXPECT_FALSE(jobs.at("5f3a0002"));
  EXPECT_FALSE(jobs.at("del_info"));
  const auto logs = deleted_by("SCHLOGS.DBF", "REC_ID");
  EXPECT_TRUE(logs.at("5f3a0001"));
  EXPECT_FALSE(logs.at("5f3a0002"));
  const auto links = deleted_by("MEDBKP.DBF", "VOL_ID");
  EXPECT_TRUE(links.at("17"));
  EXPECT_FALSE(links.at("18"));
  const auto volumes = deleted_by("MEDIA.DBF", "VOL_ID");
  EXPECT_TRUE(volumes.at("17"));
  EXPECT_FALSE(volumes.at("18"));
  // Every table carries its pack marker.
  for (const auto& [table, key, flag] : {std::tuple{"JobsTable.dbf", "REC_ID", "MED_TYPE"},
                                         {"SCHLOGS.DBF", "REC_ID", "LST_STATUS"},
                                         {"MEDBKP.DBF", "REC_ID", "DEL_IND"},
                                         {"MEDIA.DBF", "OWNER", "TYPE"}}) {
    // The marker is a live row with "del_info" in the key column and 1 in the flag column. Its
    // place does not matter, since the whole table is searched, but the two columns differ by
    // table: MEDIA.DBF uses OWNER and TYPE.
    bool marked = false;
    for (const dbf_row& r : read_with_dbfread(db_host() / table).rows)
      marked = marked || (r[key] == "del_info" && r[flag] == "1" && !r.deleted);
    EXPECT_TRUE(marked) << table;
  }
  // The engine removes the set's folder.
  EXPECT_FALSE(std::filesystem::exists(db_host() / "5f3a0001"));
  EXPECT_TRUE(std::filesystem::exists(db_host() / "5f3a0002" / "BKPFILES.DBF"));
}

// The counterpart of the test above: with a second volume left, the job and log rows must survive
// while the link and the files of the deleted volume go.
TEST_F(MediaDeletion, ASetOnTwoVolumesStaysAndLosesTheFilesOfTheOne) {
  ASSERT_NO_FATAL_FAILURE(
      record({{17, "D:\\Old", 1}, {18, "E:\\Other", 1}}, {{"5f3a0001", {{17, 1}, {18, 2}}}}));
  ASSERT_NO_FATAL_FAILURE(open_desktop());
  EXPECT_EQ(DelMediaRecordUI("d:\\old"), 1);  // found ignoring case
  // An unmatched path is answered with 0 and must take nothing along, as the checks below would
  // show.
  EXPECT_EQ(DelMediaRecordUI("d:\\nowhere"), 0);
  ASSERT_EQ(CloseTablesUI(), 0);
  EXPECT_FALSE(deleted_by("JobsTable.dbf", "REC_ID").at("5f3a0001"));
  EXPECT_FALSE(deleted_by("SCHLOGS.DBF", "REC_ID").at("5f3a0001"));
  const auto links = deleted_by("MEDBKP.DBF", "VOL_ID");
  EXPECT_TRUE(links.at("17"));
  EXPECT_FALSE(links.at("18"));
  // The file of position 1 is gone (its table packed), the one of position 2 and its folders
  // stay.
  std::vector<std::string> seqs;
  // The table also holds rows for the drive and the folder; these two conditions leave just the
  // file rows of this job.
  for (const dbf_row& r : versions_of("5f3a0001"))
    if (r["FILE_IND"] == "1" && r["REC_ID"] == "5f3a0001") seqs.push_back(r["SEQ_NO"]);
  EXPECT_EQ(seqs, (std::vector<std::string>{"2"}));
  // The removed file's row is physically gone, so no row with a deletion mark may remain.
  for (const dbf_row& r : versions_of("5f3a0001")) EXPECT_FALSE(r.deleted);
}

// Volume 18 still holds a part of this set, which in the test above kept its job row alive. Here
// the row was already deleted, and taking volume 17 out must not clear that mark.
TEST_F(MediaDeletion, ASetTheUserRemovedIsNotBroughtBack) {
  ASSERT_NO_FATAL_FAILURE(
      record({{17, "D:\\Old", 1}, {18, "E:\\Other", 1}}, {{"5f3a0001", {{17, 1}, {18, 2}}}}));
  ASSERT_NO_FATAL_FAILURE(open_desktop());
  ASSERT_EQ(DeleteRecIDUI("5f3a0001"), 1);
  // The unsigned literal picks the overload that takes a volume id; the test above used the one
  // that takes a path.
  EXPECT_EQ(DelMediaRecordUI(17u), 1);
  ASSERT_EQ(CloseTablesUI(), 0);
  EXPECT_TRUE(deleted_by("JobsTable.dbf", "REC_ID").at("5f3a0001"));
  EXPECT_TRUE(deleted_by("SCHLOGS.DBF", "REC_ID").at("5f3a0001"));
}

TEST_F(MediaDeletion, AFamilyGoesOnlyWhenFlagged) {
  // Types 1, 2 and 5 are each present once, and volume 30 has no set, so a volume without links is
  // deleted as well.
  ASSERT_NO_FATAL_FAILURE(record({{17, "D:\\Old", 1}, {20, "TAPE0", 2}, {30, "\\\\srv\\s", 5}},
                                 {{"5f3a0001", {{17, 1}}}, {"5f3a0002", {{20, 1}}}}));
  ASSERT_NO_FATAL_FAILURE(open_desktop());
  // The call still answers 1, so the return value does not tell whether anything was removed; the
  // table has to be read.
  EXPECT_EQ(DeleteMediaTypeUI(MediaTypes{}), 1);  // no flag: nothing goes
  auto volumes = deleted_by("MEDIA.DBF", "VOL_ID");
  EXPECT_FALSE(volumes.at("17") || volumes.at("20") || volumes.at("30"));
  MediaTypes disk_and_tape{};
  // Both flags are set, yet one call removes a single family: the volumes of types 1 and 5 go, and
  // the one of type 2 stays.
  disk_and_tape.family[2] = disk_and_tape.family[5] = 1;  // disk wins
  EXPECT_EQ(DeleteMediaTypeUI(disk_and_tape), 1);
  ASSERT_EQ(CloseTablesUI(), 0);
  volumes = deleted_by("MEDIA.DBF", "VOL_ID");
  EXPECT_TRUE(volumes.at("17") && volumes.at("30"));
  EXPECT_FALSE(volumes.at("20"));
  const auto jobs = deleted_by("JobsTable.dbf", "REC_ID");
  EXPECT_TRUE(jobs.at("5f3a0001"));
  EXPECT_FALSE(jobs.at("5f3a0002"));
  // Deleting a family through the desktop also removes the folder of a set that has lost its
  // single volume.
  EXPECT_FALSE(std::filesystem::exists(db_host() / "5f3a0001"));
  EXPECT_TRUE(std::filesystem::exists(db_host() / "5f3a0002"));
}

// First come the moves that must be refused, then one that succeeds. A move points the links at
// the other volume's id and rewrites the folder part of each set path.
TEST_F(MediaDeletion, AVolumeMovesToARecordedLocationOnly) {
  ASSERT_NO_FATAL_FAILURE(record({{17, "D:\\Old", 1}, {19, "E:\\New", 1}},
                                 {{"5f3a0001", {{17, 1}}}, {"5f3a0002", {{17, 2}}, "tape"}}));
  ASSERT_NO_FATAL_FAILURE(open_desktop());
  // A location no volume has, a type the volume has not, or a path too long: nothing changes.
  EXPECT_EQ(ChangeMediaNameUI("D:\\Old", "F:\\Unknown", 1, false), code::failed);
  // The target is recorded this time, but D:\Old was recorded with type 1, so asking for type 2
  // finds no volume to move.
  EXPECT_EQ(ChangeMediaNameUI("D:\\Old", "E:\\New", 2, false), code::failed);
  Media wide{};
  wide.VOL_ID = 21;
  // 3 + 95 = 98 characters, short enough to be recorded as a volume but too long for the set path
  // built below.
  const std::string long_path = "G:\\" + std::string(95, 'w');
  set_text(wide.FILE_PTH, long_path);
  ASSERT_EQ(AddMediaRecordUI(wide), 1);
  {
    Backup b = backup_record("5f3a0003", "20240101000000");
    // This path has 218 characters and fits the 240 of BKPSET_PTH. Replacing the 6 of "D:\Old"
    // with the 98 of the long location would make it 310, so the move has to be refused.
    set_text(b.BKPSET_PTH, "disk://D:\\Old\\" + std::string(200, 'n') + ".qk7");
    // The job row is written through an engine call, so the test leaves the desktop's tables,
    // opens the engine's, and returns afterwards.
    ASSERT_EQ(CloseTablesUI(), 0);
    ASSERT_NO_FATAL_FAILURE(open_engine("5f3a0000", true));
    ASSERT_EQ(AddNewBackupRecordEngine(b), 0);
    Medbkp l{};
    set_text(l.REC_ID, "5f3a0003");
    // The link is what makes the new set one of volume 17's, so that the move has to consider its
    // path.
    l.VOL_ID = 17;
    ASSERT_EQ(AddMedBkpRecord(l), 1);
    ASSERT_NO_FATAL_FAILURE(open_desktop());
  }
  EXPECT_EQ(ChangeMediaNameUI("D:\\Old", long_path.c_str(), 1, false), code::value_too_wide);
  // This set has a job row and a link but no folder or file rows recorded by the test. The answer
  // is failed, yet its link is marked with DEL_IND 1, which the count at the end depends on.
  ASSERT_EQ(DeleteRecIDUI("5f3a0003"), code::failed);
  ASSERT_EQ(PackAndCompress(), 1);
  auto links = read_with_dbfread(db_host() / "MEDBKP.DBF").live();
  for (const dbf_row& r : links) EXPECT_NE(r["VOL_ID"], "19");

  // The old location is matched ignoring case, and success is 1 here, as with the deletions.
  EXPECT_EQ(ChangeMediaNameUI("d:\\old", "E:\\New", 1, false), 1);
  ASSERT_EQ(CloseTablesUI(), 0);
  std::map<std::string, std::string> paths;
  for (const dbf_row& r : read_with_dbfread(db_host() / "JobsTable.dbf").live())
    paths[r["REC_ID"]] = r["BKPSET_PTH"];
  EXPECT_EQ(paths.at("5f3a0001"), "disk://E:\\New\\Mon.qk7");
  EXPECT_EQ(paths.at("5f3a0002"), "tape");  // no "/" or "\": stays
  links = read_with_dbfread(db_host() / "MEDBKP.DBF").live();
  int moved = 0;
  for (const dbf_row& r : links) {
    EXPECT_NE(r["VOL_ID"], "17");
    // The comparison adds 1 for a link on volume 19 and 0 otherwise. The three are the links of
    // 5f3a0001, 5f3a0002 and 5f3a0003.
    moved += r["VOL_ID"] == "19";
  }
  EXPECT_EQ(moved, 3);  // the removed set's link (DEL_IND 1) moves with the others
}

}  // namespace
}  // namespace qr::catalog
