// The Media View dialog's catalogue side: the tree read from the tables, and every change it
// makes, checked against MEDIA.DBF and JobsTable.dbf as python3-dbfread reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalog/qrcatalog.h"
#include "catalog/tests/catalog_fixture.h"
#include "desktop/devices/media_changes.h"
#include "desktop/devices/media_tree.h"

namespace qr::desktop::devices {
namespace {

using catalog::testing::backup_record;
using catalog::testing::dbf_row;
using catalog::testing::read_with_dbfread;
using catalog::testing::set_text;

// A fixed clock value keeps the runs repeatable: the same number is stored as INIT_DATE in the
// fixture's media and passed as the time of the adds and moves, so the created text can be
// compared exactly.
constexpr std::time_t now = 1700000000;

// Fills fresh tables through the engine's calls, then reopens them through the UI's calls, which
// is the state the tests start from. The numbers are chosen so that sums tell the media apart: a
// set credited to the wrong volume changes a total.
class MediaCatalog : public catalog::testing::CatalogTest {
 protected:
  // Two tapes named "Monday" (volumes 20 and 21) with one set each, a disk location holding
  // two sets, a share, an empty disk location and one import.
  void SetUp() override {
    CatalogTest::SetUp();
    // A fatal failure inside a helper returns from that helper alone, so the macro is what stops
    // SetUp here instead of letting it write to tables that did not open.
    ASSERT_NO_FATAL_FAILURE(open_engine("5f3a0000", true));
    const struct {
      uint32_t id;
      const char* path;
      int type;
      const char* owner;
    } media[] = {{10, "D:\\Sets", 1, ""},
                 {20, "Monday", 2, "TAPE-A"},
                 {21, "Monday", 2, "TAPE-B"},
                 {30, "\\\\srv\\share\\sets", 5, ""},
                 {40, "E:\\Spare", 1, ""}};
    for (const auto& m : media) {
      // The braces zero the whole record, so fields not set below do not carry stack contents into
      // the table.
      Media r{};
      r.VOL_ID = m.id;
      set_text(r.FILE_PTH, m.path);
      set_text(r.OWNER, m.owner);
      r.TYPE = m.type;
      r.INIT_DATE = int32_t(now);
      // The success values differ between the calls used here: 1 for the media and link records, 0
      // for the backup record and for opening and closing the tables.
      ASSERT_EQ(AddMediaRecord(r), 1);
    }
    // Volume 10 gets two sets, 10 + 5 files and 1000 + 500 bytes; the two tapes get one each, 7
    // and 8 files. The last entry has ACTIVITY 2 and volume 0, which makes it the import. Volume
    // 40 appears nowhere, so E:\Spare stays empty.
    const struct {
      const char* key;
      int activity, files, med_type;
      int64_t bytes;
      uint32_t volume;
    } sets[] = {{"5f3a0001", 0, 10, 1, 1000, 10}, {"5f3a0002", 0, 5, 1, 500, 10},
                {"5f3a0003", 0, 7, 2, 700, 20},   {"5f3a0004", 0, 8, 2, 800, 21},
                {"5f3a0005", 0, 3, 5, 300, 30},   {"5f3a0006", 2, 4, 1, 400, 0}};
    int day = 1;
    for (const auto& s : sets) {
      // The padding keeps the time stamp at 14 digits: day 1 gives 20240201000000 and day 6 gives
      // 20240206000000. The differing days give the sets distinct times.
      Backup b = backup_record(
          s.key, "202402" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "000000");
      ++day;
      b.ACTIVITY = s.activity;
      b.FILES = s.files;
      b.BYTES = s.bytes;
      b.MED_TYPE = s.med_type;
      set_text(b.BKPSET_PTH, std::string("disk://D:\\Sets\\") + s.key + ".qk7");
      ASSERT_EQ(AddNewBackupRecordEngine(b), 0) << s.key;
      std::filesystem::create_directories(db_host() / s.key);  // the set's job folder
      // The import belongs to no medium, so it gets a job record and a folder but no link record.
      if (s.volume == 0) continue;
      Medbkp l{};
      set_text(l.REC_ID, s.key);
      l.VOL_ID = s.volume;
      ASSERT_EQ(AddMedBkpRecord(l), 1);
    }
    // The engine's tables have to be closed before the UI's are opened, since the functions under
    // test work on the tables the UI opened.
    ASSERT_EQ(CloseTablesEngine(), 0);
    ASSERT_EQ(OpenTablesUI((db_ + "\\").c_str()), 0);
  }
  // Closes the UI's tables before the base class takes its own part down, the reverse of the order
  // in SetUp.
  void TearDown() override {
    CloseTablesUI();
    CatalogTest::TearDown();
  }

  // The live media, "<VOL_ID>|<FILE_PTH>", and the live jobs' keys; the tables' own rows
  // (the pack markers, the version row) left out.
  std::vector<std::string> media_rows() {
    // Reads the file on disk instead of asking the catalogue, so a change that reached memory but
    // not the table would show up as a failure.
    std::vector<std::string> out;
    for (const dbf_row& r : read_with_dbfread(db_host() / "MEDIA.DBF").live())
      if (r["OWNER"] != "del_info") out.push_back(r["VOL_ID"] + "|" + r["FILE_PTH"]);
    return out;
  }
  std::vector<std::string> job_keys() {
    std::vector<std::string> out;
    for (const dbf_row& r : read_with_dbfread(db_host() / "JobsTable.dbf").live())
      if (r["REC_ID"] != "del_info" && r["REC_ID"] != "version") out.push_back(r["REC_ID"]);
    return out;
  }
};

// The disk family adds up volumes 10, 30 and 40: 15 + 3 + 0 = 18 files and 1500 + 300 = 1800
// bytes. The import's 4 files are reported apart and are not part of the 18. The location of the
// share is cut to its first seven characters, and a medium without sets shows "Empty" in place of
// its drive. The tapes give 7 + 8 = 15 files.
TEST_F(MediaCatalog, TheTreeTotalsEachMediumAndItsFamily) {
  const media_tree disks = read_media_tree(media_family::disk);
  ASSERT_EQ(disks.media.size(), 3u);
  EXPECT_EQ(disks.media[0].name, "D:\\Sets");
  EXPECT_EQ(disks.media[0].files, 15);
  EXPECT_EQ(disks.media[0].bytes, 1500);
  EXPECT_EQ(disks.media[0].location, "D:");
  EXPECT_EQ(disks.media[1].location, "\\\\srv\\s");
  EXPECT_EQ(disks.media[2].name, "E:\\Spare");
  EXPECT_EQ(disks.media[2].location, "Empty");
  EXPECT_EQ(disks.media[2].created, created_text(now));
  EXPECT_EQ(disks.files, 18);
  EXPECT_EQ(disks.bytes, 1800);
  EXPECT_TRUE(disks.has_imports);
  EXPECT_EQ(disks.import_files, 4);

  const media_tree tapes = read_media_tree(media_family::tape);
  ASSERT_EQ(tapes.media.size(), 2u);
  EXPECT_EQ(tapes.media[0].location, "TAPE-A");
  EXPECT_EQ(tapes.media[1].vol_id, 21u);
  EXPECT_EQ(tapes.files, 15);
}

// Both adds pass the same name and the same time, so neither can tell the volumes apart; the
// numbers must. The tape family then holds the fixture's two tapes and these two, four in all. For
// next_free_volume(20), 20 and 21 are in use, which leaves 22.
TEST_F(MediaCatalog, TwoAddsInOneSecondGiveTwoVolumes) {
  const change_result first = add_medium("Tuesday", 2, now);
  const change_result second = add_medium("Tuesday", 2, now);
  ASSERT_TRUE(first.ok) << first.failure;
  ASSERT_TRUE(second.ok) << second.failure;
  EXPECT_NE(first.vol_id, second.vol_id);
  const std::vector<std::string> rows = media_rows();
  EXPECT_EQ(std::count(rows.begin(), rows.end(), std::to_string(first.vol_id) + "|Tuesday"), 1);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), std::to_string(second.vol_id) + "|Tuesday"), 1);
  EXPECT_EQ(read_media_tree(media_family::tape).media.size(), 4u);
  // A taken number is passed over as well, and so is one a deleted volume still holds until
  // the table is packed.
  EXPECT_EQ(next_free_volume(20), 22u);
  ASSERT_TRUE(delete_medium(second.vol_id).ok);
  // The deleted volume's number is handed in as the time, so the search for a number begins at
  // exactly the one that must not be given out again.
  const change_result third = add_medium("Tuesday", 2, std::time_t(second.vol_id));
  ASSERT_TRUE(third.ok) << third.failure;
  EXPECT_NE(third.vol_id, second.vol_id);
}

// The name "Monday" cannot identify a tape, so the deletion goes by volume number. Set 5f3a0004
// lies on volume 21 and must go with it, while 5f3a0003 on volume 20 keeps its job record.
TEST_F(MediaCatalog, DeletingOneOfTwoTapesWithOneNameRemovesOnlyThatVolume) {
  const change_result r = delete_medium(21);
  ASSERT_TRUE(r.ok) << r.failure;
  const std::vector<std::string> rows = media_rows();
  EXPECT_NE(std::find(rows.begin(), rows.end(), "20|Monday"), rows.end());
  EXPECT_EQ(std::find(rows.begin(), rows.end(), "21|Monday"), rows.end());
  const std::vector<std::string> keys = job_keys();
  EXPECT_NE(std::find(keys.begin(), keys.end(), "5f3a0003"), keys.end());
  EXPECT_EQ(std::find(keys.begin(), keys.end(), "5f3a0004"), keys.end());
}

// The exact lists check two things at once: what was removed and that the survivors keep their
// order. Sets 0003 and 0004 leave with the tapes and 0006 with the imports, so 0001, 0002 and 0005
// remain.
TEST_F(MediaCatalog, DeletingAFamilyOrTheImportsLeavesTheRest) {
  ASSERT_TRUE(delete_family(media_family::tape).ok);
  EXPECT_EQ(media_rows(),
            (std::vector<std::string>{"10|D:\\Sets", "30|\\\\srv\\share\\sets", "40|E:\\Spare"}));
  ASSERT_TRUE(delete_imports().ok);
  EXPECT_EQ(job_keys(), (std::vector<std::string>{"5f3a0001", "5f3a0002", "5f3a0005"}));
  EXPECT_TRUE(read_media_tree(media_family::tape).media.empty());
  const media_tree disks = read_media_tree(media_family::disk);
  EXPECT_EQ(disks.media.size(), 3u);
  EXPECT_FALSE(disks.has_imports);
}

TEST_F(MediaCatalog, MovingALocationToANewOrAKnownOne) {
  move_result moved = move_location("D:\\Sets", 1, true, "F:\\Moved", 1, now);
  ASSERT_TRUE(moved.ok) << moved.failure;
  EXPECT_TRUE(moved.added);
  media_tree disks = read_media_tree(media_family::disk);
  // Captures the tree by reference, so after the tree is read again the same lambda searches the
  // new rows. A name that is not found gives a default row, which the comparisons with 15 files
  // then reject.
  auto row_of = [&](const std::string& name) {
    for (const medium_row& r : disks.media)
      if (r.name == name) return r;
    return medium_row{};
  };
  EXPECT_EQ(row_of("F:\\Moved").files, 15);
  EXPECT_EQ(row_of("F:\\Moved").vol_id, moved.vol_id);
  // Onto a known location: its number, nothing added.
  moved = move_location("F:\\Moved", 1, true, "E:\\Spare", 1, now);
  ASSERT_TRUE(moved.ok) << moved.failure;
  EXPECT_FALSE(moved.added);
  // 40 is the number the fixture gave E:\Spare. The 15 files of the two moved sets must now be
  // counted there, although that location started empty.
  EXPECT_EQ(moved.vol_id, 40u);
  disks = read_media_tree(media_family::disk);
  EXPECT_EQ(row_of("E:\\Spare").files, 15);
  // An empty location has nothing to move; the new one is recorded all the same.
  moved = move_location("F:\\Moved", 1, false, "G:\\Other", 1, now);
  EXPECT_TRUE(moved.ok) << moved.failure;
}

// With the tables closed, the add, the delete and the move must each report failure in their
// result. The text for the add has to name the medium the user typed.
TEST_F(MediaCatalog, RefusalsComeBackAsTextsForTheUser) {
  ASSERT_EQ(CloseTablesUI(), 0);
  const change_result add = add_medium("Wednesday", 2, now);
  EXPECT_FALSE(add.ok);
  EXPECT_NE(add.failure.find("Wednesday"), std::string::npos);
  EXPECT_FALSE(delete_medium(20).ok);
  EXPECT_FALSE(move_location("D:\\Sets", 1, true, "F:\\X", 1, now).ok);
  // Opened again so that the next refusal comes from the unknown source and not from closed
  // tables. The target is a recorded location, which leaves the source as the reason.
  ASSERT_EQ(OpenTablesUI((db_ + "\\").c_str()), 0);
  // Moving from a location that is not recorded.
  const move_result moved = move_location("Z:\\Nowhere", 1, true, "E:\\Spare", 1, now);
  EXPECT_FALSE(moved.ok);
  EXPECT_FALSE(moved.failure.empty());
}

}  // namespace
}  // namespace qr::desktop::devices
