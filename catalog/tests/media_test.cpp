// Volumes and their links: recorded, found by id and by location, linked to jobs and counted,
// the desktop program's tree handles, and the media side of the media view's update cursor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/job_row.h"
#include "catalog/media_view_rows.h"
#include "catalog/qrcatalog.h"
#include "catalog/tests/catalog_fixture.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/table.h"
#include "platform/xbase/tag_cursor.h"

namespace qr::catalog {
namespace {

using testing::backup_record;
using testing::dbf_row;
using testing::read_with_dbfread;
using testing::set_text;

// Writes volumes and job-to-volume links through the engine's open tables, then checks them by
// asking the catalogue again and, once the tables are closed, by reading the DBF files. The two
// builders fill records with fixed values, which the fixture's add() and read() carry in and out.
// Lookups and adds need open tables, while direct edits of a table file come after
// CloseTablesEngine(). The last test writes as the engine, reopens as the desktop program and
// steps a cursor whose progress is kept in the shared catalogue state between calls.
Media volume(uint32_t id, const std::string& path, int type = 1) {
  Media m{};
  m.VOL_ID = id;
  set_text(m.FILE_PTH, path);
  m.INIT_DATE = int32_t(id % 2000000000);
  set_text(m.OWNER, "owner");
  set_text(m.DESC, "desc");
  m.TYPE = type;
  m.FORMAT = 1;
  // A new volume starts at one write, so the first accepted link brings it to 2 and the second to
  // 3.
  m.NUM_WRITE = 1;
  m.ROT_NUM = 3;
  m.SEQ_NO = 4;
  // Neither 0 nor 1 on purpose: it reads back as 1, whereas ROT_NUM and SEQ_NO come back as given.
  m.FULL_IND = 9;
  m.H_TREEITEM = 77;  // not stored: a new volume has no tree item yet
  return m;
}

Medbkp link(const char* key, uint32_t vol_id, int32_t set = 1) {
  Medbkp l{};
  set_text(l.REC_ID, key);
  l.VOL_ID = vol_id;
  l.SET_NUM = set;
  l.SEQ_NO = 2;
  return l;
}

class Volumes : public testing::EngineTablesTest {
 protected:
  // The record is taken by value, so a test can pass a temporary and sees no change the call makes
  // to it.
  int add(Media m) { return AddMediaRecord(m); }
  int add(Medbkp l) { return AddMedBkpRecord(l); }
  // A non-zero id looks the volume up by id; id 0 with a path looks it up by location. A miss is
  // reported with EXPECT because gtest's ASSERT macros need a function that returns void.
  Media read(uint32_t id, const std::string& path = "") {
    Media m{};
    m.VOL_ID = id;
    set_text(m.FILE_PTH, path);
    EXPECT_EQ(GetMediaVolume(m), 1) << id << path;
    return m;
  }
};

TEST_F(Volumes, FoundByIdAndByLocation) {
  ASSERT_EQ(add(volume(1700000000, "C:\\Backups")), 1);
  ASSERT_EQ(add(volume(1700000100, "\\\\server\\share\\sets", 5)), 1);
  ASSERT_EQ(add(volume(0x5f3a, "DAILY-01", 2)), 1);

  EXPECT_EQ(DoesVolumeExist(1700000000, 1), 1);
  // The id alone is not enough: the type must match too, and this volume was recorded with type 1.
  EXPECT_EQ(DoesVolumeExist(1700000000, 5), 0);
  EXPECT_EQ(DoesVolumeExist(0x5f3a, 2), 1);
  EXPECT_EQ(DoesVolumeExist(42, 1), 0);
  struct at {
    const char* path;
    int found;
  };
  const at locations[] = {{"C:\\Backups", 1},  {"c:\\backups", 1},
                          {"C:\\BACKUPS", 1},  {"C:\\Backup", 0},  // equal length is needed
                          {"C:\\Backups\\", 0}, {"\\\\SERVER\\share\\SETS", 1},
                          {"daily-01", 1},     {"", 0}};
  for (const at& a : locations) {
    EXPECT_EQ(DoesVolumeExistUI(a.path, 0), a.found) << a.path;
    // No volume here has type 7, so these hits show that the type plays no part when a location is
    // given.
    EXPECT_EQ(DoesVolumeExist(a.path, 7), a.found) << a.path;
  }
  EXPECT_EQ(DoesVolumeExistUI(nullptr, 0), 0);

  // By id the location is filled; by location the id is, and the caller's spelling stays.
  const Media by_id = read(1700000000);
  EXPECT_STREQ(by_id.FILE_PTH, "C:\\Backups");
  EXPECT_EQ(by_id.TYPE, 1);
  EXPECT_EQ(by_id.FORMAT, 1);
  EXPECT_EQ(by_id.ROT_NUM, 3);
  EXPECT_EQ(by_id.SEQ_NO, 4);
  EXPECT_EQ(by_id.FULL_IND, 1);
  EXPECT_EQ(by_id.INIT_DATE, 1700000000);
  EXPECT_STREQ(by_id.OWNER, "owner");
  EXPECT_STREQ(by_id.DESC, "desc");
  EXPECT_EQ(by_id.H_TREEITEM, 0u);
  const Media by_path = read(0, "\\\\SERVER\\SHARE\\SETS");
  EXPECT_EQ(by_path.VOL_ID, 1700000100);
  EXPECT_STREQ(by_path.FILE_PTH, "\\\\SERVER\\SHARE\\SETS");
  EXPECT_EQ(by_path.TYPE, 5);

  // Nothing found: the record stays as it was.
  Media unknown = volume(42, "nowhere");
  const Media before = unknown;
  EXPECT_EQ(GetMediaVolume(unknown), 0);
  EXPECT_EQ(std::memcmp(&unknown, &before, sizeof unknown), 0);
  // With the id at 0 the search goes by location instead, and "nowhere" is not recorded either.
  unknown.VOL_ID = 0;
  EXPECT_EQ(GetMediaVolume(unknown), 0);
  EXPECT_EQ(GetMediaVolumeUI(unknown), 0);
}

TEST_F(Volumes, ASecondVolumeWithTheSameIdIsRefused) {
  ASSERT_EQ(add(volume(1700000000, "C:\\Backups")), 1);
  Media again = volume(1700000000, "D:\\Other");
  EXPECT_EQ(AddMediaRecordUI(again), code::duplicate_row);
  EXPECT_STREQ(read(1700000000).FILE_PTH, "C:\\Backups");
  EXPECT_EQ(DoesVolumeExistUI("D:\\Other", 0), 0);
  // Numbers the row cannot hold are refused, nothing written.
  Media wide = volume(1700000001, "E:\\");
  wide.ROT_NUM = 1000000;
  EXPECT_EQ(add(wide), code::value_too_wide);
  EXPECT_EQ(DoesVolumeExist(1700000001, 1), 0);
  ASSERT_EQ(CloseTablesEngine(), 0);
  EXPECT_EQ(add(volume(1700000002, "F:\\")), code::lock_failed);
  // Four adds were tried: the duplicate id, the too wide number and the add after closing left no
  // row, so the first one stands alone.
  EXPECT_EQ(read_with_dbfread(db_host() / "MEDIA.DBF").rows.size(), 1u);
}

TEST_F(Volumes, LinksCountWritesAndNeedTheirVolume) {
  ASSERT_EQ(add(volume(1700000000, "C:\\Backups")), 1);
  EXPECT_EQ(add(link("5f3a9c01", 1700000000, 1)), 1);
  EXPECT_EQ(read(1700000000).NUM_WRITE, 2);
  EXPECT_EQ(add(link("5f3a9c02", 1700000000, 2)), 1);
  // The same job, volume and set again: refused, and no write is counted.
  EXPECT_EQ(add(link("5f3a9c02", 1700000000, 2)), code::duplicate_row);
  // Nine characters are one more than the eight of the keys accepted above.
  EXPECT_EQ(add(link("123456789", 1700000000)), code::rec_id_too_long);
  EXPECT_EQ(add(link("", 1700000000)), code::rec_id_empty);
  const Media m = read(1700000000);
  // Three writes are the initial one plus two accepted links, while BKP_COUNT counts just the
  // links. The three refused adds changed neither number.
  EXPECT_EQ(m.NUM_WRITE, 3);
  EXPECT_EQ(m.BKP_COUNT, 2);

  int set = -1;
  // The second argument has no effect on the result here: a text, a null pointer and an empty
  // string are all accepted.
  EXPECT_EQ(GetSetNumber("5f3a9c02", "ignored", set), 1);
  EXPECT_EQ(set, 2);
  // A job without a link gives a failure and leaves the caller's number alone, so set still holds
  // 2 from the call before.
  EXPECT_EQ(GetSetNumber("5f3a9c03", nullptr, set), code::failed);
  EXPECT_EQ(set, 2);
  ASSERT_EQ(CloseTablesEngine(), 0);
  // Closed tables have their own code, which lets a caller tell them from a job that has no link.
  EXPECT_EQ(GetSetNumber("5f3a9c02", "", set), code::query_not_made);
  EXPECT_EQ(add(link("5f3a9c01", 1700000000)), code::query_not_made);

  const auto links = read_with_dbfread(db_host() / "MEDBKP.DBF").rows;
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0]["REC_ID"], "5f3a9c01");
  EXPECT_EQ(links[0]["VOL_ID"], "1700000000");
  EXPECT_EQ(links[0]["SET_NUM"], "1");
  EXPECT_EQ(links[0]["SEQ_NO"], "2");
  EXPECT_EQ(links[0]["DEL_IND"], "0");
}

TEST_F(Volumes, ALinkToAVolumeNotYetRecordedIsKept) {
  // The engine may link a set before its volume is recorded: the link stays, the set's number
  // is known, and the volume counts the write from when it is recorded.
  EXPECT_EQ(add(link("5f3a9c01", 1800000000, 4)), code::failed);
  // The failure code above does not mean that nothing was written: the link row is there and
  // already answers for its set number.
  int set = 0;
  EXPECT_EQ(GetSetNumber("5f3a9c01", "", set), 1);
  EXPECT_EQ(set, 4);
  ASSERT_EQ(add(volume(1800000000, "E:\\Later")), 1);
  EXPECT_EQ(read(1800000000).BKP_COUNT, 1);
  // The earlier link shows in BKP_COUNT but does not raise NUM_WRITE, which keeps the 1 that
  // volume() gave it.
  EXPECT_EQ(read(1800000000).NUM_WRITE, 1);
  ASSERT_EQ(CloseTablesEngine(), 0);
  const auto links = read_with_dbfread(db_host() / "MEDBKP.DBF").rows;
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0]["VOL_ID"], "1800000000");
  EXPECT_EQ(links[0]["SET_NUM"], "4");
}

TEST_F(Volumes, IdsAboveTwoToThe31AreUnsigned) {
  // Tape set ids use all 32 bits.
  constexpr uint32_t first = 0x90000000u, second = 0x90000001u;
  // The first id is 2415919104 in decimal; read as a signed 32-bit number it would be -1879048192,
  // so a signed step anywhere on the way would store or find the wrong volume.
  ASSERT_EQ(add(volume(first, "TAPE0")), 1);
  ASSERT_EQ(add(volume(second, "TAPE1", 2)), 1);
  EXPECT_EQ(DoesVolumeExist(first, 1), 1);
  EXPECT_EQ(DoesVolumeExist(second, 2), 1);
  EXPECT_EQ(add(link("5f3a9c01", first, 1)), 1);
  // The same job and set may be linked again because the volume differs; a duplicate needs all
  // three to be equal.
  EXPECT_EQ(add(link("5f3a9c01", second, 1)), 1);
  EXPECT_EQ(read(first).BKP_COUNT, 1);
  EXPECT_EQ(read(second).NUM_WRITE, 2);
  EXPECT_STREQ(read(second).FILE_PTH, "TAPE1");
  EXPECT_EQ(read(0, "tape1").VOL_ID, second);
  uint32_t item = 0;
  EXPECT_EQ(UpdateMediaHTreeItem(second, 5), 1);
  EXPECT_EQ(GetMediaHTreeItem(2, second, item), 1);
  EXPECT_EQ(item, 5u);

  // The link tag holds both volume numbers whole, so the two links have distinct keys.
  catalog_table& links = state().media.medbkp();
  // This cursor works on the engine's own open table and index, so the walk has to come before
  // CloseTablesEngine().
  xbase::tag_cursor tag(links.data(), links.index());
  ASSERT_EQ(tag.select("MEDBKP_TAG"), xbase::code::success);
  std::vector<std::string> keys;
  for (int rc = tag.top(); rc == xbase::code::success; rc = tag.skip()) keys.push_back(tag.key());
  ASSERT_EQ(keys.size(), 2u);
  // The key is the job key, the ten-digit volume number and the set number padded on the left. The
  // two volume numbers differ in their last digit alone, so losing that digit would make the keys
  // equal and the second link a duplicate.
  EXPECT_EQ(keys[0], "5f3a9c012415919104         1");
  EXPECT_EQ(keys[1], "5f3a9c012415919105         1");

  ASSERT_EQ(CloseTablesEngine(), 0);
  const auto volumes = read_with_dbfread(db_host() / "MEDIA.DBF").rows;
  ASSERT_EQ(volumes.size(), 2u);
  EXPECT_EQ(volumes[0]["VOL_ID"], "2415919104");
  EXPECT_EQ(volumes[1]["VOL_ID"], "2415919105");
  const auto rows = read_with_dbfread(db_host() / "MEDBKP.DBF").rows;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["VOL_ID"], "2415919104");
  EXPECT_EQ(rows[1]["VOL_ID"], "2415919105");
}

TEST_F(Volumes, TheFirstLinkGivesTheSetNumber) {
  ASSERT_EQ(add(volume(1, "A:\\")), 1);
  ASSERT_EQ(add(volume(2, "B:\\")), 1);
  // Volume 2 is linked first on purpose: in order of volume number, volume 1 with set 3 would come
  // first. The expected 7 shows that the order of adding decides.
  ASSERT_EQ(add(link("5f3a9c01", 2, 7)), 1);
  ASSERT_EQ(add(link("5f3a9c01", 1, 3)), 1);
  int set = 0;
  EXPECT_EQ(GetSetNumber("5f3a9c01", "", set), 1);
  EXPECT_EQ(set, 7);
}

TEST_F(Volumes, TreeItemsOfTheDesktop) {
  ASSERT_EQ(add(volume(1700000000, "C:\\Backups")), 1);
  // Starts at 5 so that the 0 expected below, meaning no tree item yet, must have been written by
  // the call.
  uint32_t item = 5;
  EXPECT_EQ(GetMediaHTreeItem(1, 1700000000, item), 1);
  EXPECT_EQ(item, 0u);
  EXPECT_EQ(UpdateMediaHTreeItem(1700000000, 99999999), 1);
  EXPECT_EQ(GetMediaHTreeItem(1, 1700000000, item), 1);
  EXPECT_EQ(item, 99999999u);
  EXPECT_EQ(GetMediaHTreeItem(0, "c:\\backups", item), 1);
  EXPECT_EQ(item, 99999999u);
  // Nothing to change or find.
  EXPECT_EQ(UpdateMediaHTreeItem(42, 5), 1);
  item = 5;
  // The volume exists but has type 1, so asking with type 2 misses. Misses return 0 and leave item
  // at 5.
  EXPECT_EQ(GetMediaHTreeItem(2, 1700000000, item), 0);
  EXPECT_EQ(GetMediaHTreeItem(0, "C:\\Other", item), 0);
  EXPECT_EQ(item, 5u);
  // A handle the column cannot hold is refused.
  EXPECT_EQ(UpdateMediaHTreeItem(1700000000, 100000000), code::value_too_wide);
  EXPECT_EQ(GetMediaHTreeItem(1, 1700000000, item), 1);
  EXPECT_EQ(item, 99999999u);
  ASSERT_EQ(CloseTablesEngine(), 0);
  // With the tables closed the update returns 0, while the two lookups below return a failure
  // code.
  EXPECT_EQ(UpdateMediaHTreeItem(1700000000, 1), 0);
  EXPECT_EQ(GetMediaHTreeItem(1, 1700000000, item), code::failed);
  EXPECT_EQ(GetMediaHTreeItem(1, "C:\\Backups", item), code::failed);
}

TEST_F(Volumes, ALongLocationIsCutForTheRecord) {
  const std::string folder = "C:\\" + std::string(150, 'f');
  Media m = volume(7, "");
  ASSERT_EQ(add(m), 1);
  // The record's region holds 100 bytes; a longer location can only come from the table.
  ASSERT_EQ(CloseTablesEngine(), 0);
  {
    xbase::table t;
    // The table is edited behind the catalogue's back, so the engine must have closed it first.
    // The flush and the end of this block come before the engine opens it again.
    ASSERT_EQ(t.open(db_host() / "MEDIA.DBF"), xbase::code::success);
    ASSERT_EQ(t.go(1), xbase::code::success);
    ASSERT_EQ(t.set_text("FILE_PTH", folder), xbase::code::success);
    ASSERT_EQ(t.flush(), xbase::code::success);
  }
  ASSERT_EQ(OpenTablesEngine(db_.c_str(), "5f3a9c01", true), 0);
  const Media back = read(7);
  // The stored text has 153 characters, "C:\" and 150 letters; 99 of them fit before the
  // terminating zero.
  EXPECT_EQ(std::string(back.FILE_PTH), folder.substr(0, 99));
}

TEST_F(Volumes, TheUpdateCursorWalksNewSetsVolumeByVolume) {
  for (auto [id, type] : {std::pair{100, 1}, std::pair{200, 2}, std::pair{300, 1}})
    ASSERT_EQ(add(volume(id, "V" + std::to_string(id), type)), 1);
  struct set {
    const char* key;
    const char* date;
    int activity;
    int files;
    int med_type;
    std::vector<int32_t> volumes;
  };
  // Each set tests one rule of the walk. Five of the eight should appear, and the first of them
  // twice, once for each of its volumes.
  const set sets[] = {
      {"5f3a0001", "20240201000000", 0, 10, 1, {100, 300}},
      {"5f3a0002", "20240202000000", 0, 0, 1, {100}},  // no files: not listed
      {"5f3a0003", "20240203000000", 2, 0, 2, {200}},  // an import: listed first
      {"5f3a0004", "20230101000000", 0, 10, 1, {100}},  // older than the date
      {"5f3a0005", "20240205000000", 0, 5, 1, {100}},
      {"5f3a0006", "20240206000000", 0, 5, 1, {300}},  // deleted below
      {"5f3a0007", "20240207000000", 0, 3, 4, {}},     // no volume
      {"00000000", "20240208000000", 0, 3, 1, {100}},  // a special row
  };
  for (const set& s : sets) {
    Backup b = backup_record(s.key, s.date);
    b.ACTIVITY = s.activity;
    b.FILES = s.files;
    b.MED_TYPE = s.med_type;
    // Success is 0 for a job row but 1 for a volume or a link, so the checks differ.
    ASSERT_EQ(AddNewBackupRecordEngine(b), 0) << s.key;
    for (int32_t v : s.volumes) ASSERT_EQ(add(link(s.key, v)), 1) << s.key;
  }
  ASSERT_EQ(CloseTablesEngine(), 0);
  {
    xbase::table t;
    ASSERT_EQ(t.open(db_host() / "JobsTable.dbf"), xbase::code::success);
    // Row 1 is the format row, so the sixth set, 5f3a0006, is row 7.
    ASSERT_EQ(t.go(7), xbase::code::success);  // after the format row
    ASSERT_EQ(t.delete_row(), xbase::code::success);
    ASSERT_EQ(t.flush(), xbase::code::success);
  }
  ASSERT_EQ(OpenTablesUI((db_ + "\\").c_str()), 0);

  auto& s = state();
  const auto next = [&](Media& m, const char* date) {
    // The cursor's own flag says whether a walk is under way: the first call begins one with the
    // given date, and later calls carry on.
    return NextMediaViewRow(s.media, s.jobs.desktop(), m, s.media.update_cursor().active, date);
  };
  std::vector<std::pair<std::string, int32_t>> walked;
  Media m{};
  while (next(m, "20240101000000") == xbase::code::success) {
    Backup b{};
    // A successful step leaves the desktop job table on the set's row, so the set is read from
    // there while the volume arrives in m.
    ReadJobRow(s.jobs.desktop(), b);
    walked.emplace_back(b.REC_ID, m.VOL_ID);
    if (m.VOL_ID == 200) {
      EXPECT_STREQ(m.FILE_PTH, "V200");
      EXPECT_EQ(m.TYPE, 2);
      // One initial write plus the single link of 5f3a0003.
      EXPECT_EQ(m.NUM_WRITE, 2);
    }
    // Stops the test if the cursor never reaches its end.
    ASSERT_LT(walked.size(), 10u);
  }
  // After the import come the volumes in rising order with the newer set first, so on volume 100
  // 5f3a0005 precedes 5f3a0001. The set without a volume is last, with id 0.
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"5f3a0003", 200}, {"5f3a0005", 100}, {"5f3a0001", 100}, {"5f3a0001", 300},
      {"5f3a0007", 0}};
  EXPECT_EQ(walked, expected);
  EXPECT_FALSE(s.media.update_cursor().active);

  // A walk left half-way goes on where it was, with the date it began with.
  ASSERT_EQ(next(m, "20240101000000"), xbase::code::success);
  ASSERT_EQ(next(m, "20240101000000"), xbase::code::success);
  EXPECT_EQ(m.VOL_ID, 100);
  // No set is newer than this date, so a row can come back only if the walk keeps its first date.
  // The third row is 5f3a0001 on volume 100.
  ASSERT_EQ(next(m, "29990101000000"), xbase::code::success);
  Backup b{};
  ReadJobRow(s.jobs.desktop(), b);
  EXPECT_STREQ(b.REC_ID, "5f3a0001");
  // Opening the tables again ends it.
  ASSERT_EQ(OpenTablesUI((db_ + "\\").c_str()), 0);
  EXPECT_FALSE(s.media.update_cursor().active);
  // The import of 3 February now falls before the date, so the set of 5 February leads.
  ASSERT_EQ(next(m, "20240204000000"), xbase::code::success);
  ReadJobRow(s.jobs.desktop(), b);
  EXPECT_STREQ(b.REC_ID, "5f3a0005");
  // A date that no literal can hold makes no walk.
  ASSERT_EQ(OpenTablesUI((db_ + "\\").c_str()), 0);
  // The text holds both kinds of quote mark, so neither can enclose it. The caller sees an
  // ordinary end, not an error.
  EXPECT_EQ(next(m, "it's \"x\""), xbase::code::eof);
  EXPECT_FALSE(s.media.update_cursor().active);
}

}  // namespace
}  // namespace qr::catalog
