// The media view's cursors over sets, volumes and imports, as the desktop program walks them.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "catalog/catalog_codes.h"
#include "catalog/qrcatalog.h"
#include "catalog/tests/catalog_fixture.h"

namespace qr::catalog {
namespace {

using testing::backup_record;
using testing::set_text;

// Walks the desktop program's view cursors over a small fixed catalogue and compares the rows with
// expected pairs of job key and volume id. SetUp writes the volumes, sets and links as the engine,
// closes those tables and reopens them as the desktop program, since the cursors read that side. A
// cursor is called until it stops returning 1, and its place is kept between calls, so a walk has
// to reach its end before the same one can start afresh.
struct view_set {
  const char* key;
  const char* date;
  int activity;
  int files;
  std::vector<uint32_t> volumes;
  const char* set_path = "disk://D:\\Sets\\Documents.qk7";
};

using walked_rows = std::vector<std::pair<std::string, uint32_t>>;

class MediaView : public testing::CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    // A failed ASSERT inside open_engine leaves just that function; this wrapper makes it end
    // SetUp too.
    ASSERT_NO_FATAL_FAILURE(open_engine("5f3a0000", true));
    // Volumes 10 (disk, type 1), 20 (tape), 30 (disk, type 1), 40 (share, type 5), 50 (no
    // link).
    for (auto [id, type] : {std::pair{10u, 1}, {20u, 2}, {30u, 1}, {40u, 5}, {50u, 5}}) {
      Media m{};
      m.VOL_ID = id;
      set_text(m.FILE_PTH, "V" + std::to_string(id));
      m.TYPE = type;
      ASSERT_EQ(AddMediaRecord(m), 1);
    }
    const view_set sets[] = {
        {"5f3a0001", "20240201000000", 0, 10, {10, 30, 40}},
        {"5f3a0002", "20240202000000", 0, 0, {10}},  // no files
        {"5f3a0003", "20240203000000", 2, 4, {20}, "disk://E:\\in\\Monday.qk7"},
        {"5f3a0004", "20240204000000", 0, 7, {20}},
        {"5f3a0005", "20240205000000", 2, 4, {}, "tape://TAPE0"},
    };
    for (const view_set& s : sets) {
      Backup b = backup_record(s.key, s.date);
      b.ACTIVITY = s.activity;
      b.FILES = s.files;
      // Sets 5f3a0003 and 5f3a0004 get 1 here although their volume 20 has type 2, so the tests
      // can tell the set's media type from the volume's.
      b.MED_TYPE = s.volumes.empty() ? 2 : 1;
      set_text(b.BKPSET_PTH, s.set_path);
      set_text(b.IDX_PTH, "ab12");
      ASSERT_EQ(AddNewBackupRecordEngine(b), 0) << s.key;
      for (uint32_t v : s.volumes) {
        Medbkp l{};
        set_text(l.REC_ID, s.key);
        l.VOL_ID = v;
        ASSERT_EQ(AddMedBkpRecord(l), 1);
      }
    }
    ASSERT_EQ(CloseTablesEngine(), 0);
    ASSERT_EQ(OpenTablesUI((db_ + "\\").c_str()), 0);
  }

  walked_rows display(const MediaTypes& types, std::vector<Backup>* sets = nullptr) {
    walked_rows rows;
    Backup b{};
    Media m{};
    while (DisplayMediaBackups(types, b, m) == 1) {
      rows.emplace_back(b.REC_ID, m.VOL_ID);
      if (sets) sets->push_back(b);
      // The set is cleared so that no field of the last row can pass for one of the next. The
      // volume is not cleared, so the 0 expected after volume 20 must come from the call itself.
      b = Backup{};
      // The longest expected walk has six rows, so passing 20 means that the cursor does not end.
      if (rows.size() > 20) break;
    }
    return rows;
  }
};

MediaTypes families(std::initializer_list<int> codes, bool all = false) {
  MediaTypes t{};
  t.all = all ? 1 : 0;
  for (int c : codes) t.family[c] = 1;
  return t;
}

TEST_F(MediaView, SetBySetWithEachVolume) {
  std::vector<Backup> sets;
  // The sets after the imports share media type 1, so the volume number orders them: volume 20, a
  // tape, stands before disk volume 30. 5f3a0002 has no files and is left out.
  const walked_rows expected = {{"5f3a0003", 20}, {"5f3a0005", 0},  {"5f3a0001", 10},
                                {"5f3a0004", 20}, {"5f3a0001", 30}, {"5f3a0001", 40}};
  // Imports first (one without a volume comes with a blank one), then by family, volume, date.
  EXPECT_EQ(display(families({}, true), &sets), expected);
  ASSERT_EQ(sets.size(), 6u);
  EXPECT_STREQ(sets[0].SCRIPT, "Monday");
  EXPECT_STREQ(sets[2].SCRIPT, "Documents");
  EXPECT_STREQ(sets[2].VIEW_IDX_PTH, "");  // no family flagged
  EXPECT_STREQ(sets[2].IDX_PTH, "");
  // The walk starts again after its end.
  EXPECT_EQ(display(families({1}, true), &sets), expected);
  // The second walk is appended to the first six rows, so index 8 is again 5f3a0001 on volume 10.
  // With family 1 flagged, its index path is now shown.
  EXPECT_STREQ(sets[8].VIEW_IDX_PTH, "ab12");
}

TEST_F(MediaView, VolumeByVolumeOfTheFlaggedFamilies) {
  // Codes 0 and 5: volumes 40 and 50 (type 5); 50 has no link and comes with a blank set.
  EXPECT_EQ(display(families({0, 5})), (walked_rows{{"5f3a0001", 40}, {"", 50}}));
  // Unlike the walk set by set, this one lists 5f3a0002, which has no files.
  EXPECT_EQ(display(families({1})),
            (walked_rows{{"5f3a0001", 10}, {"5f3a0002", 10}, {"5f3a0001", 30}}));
  std::vector<Backup> sets;
  // Volume 20 also holds the import 5f3a0003, which this walk leaves out.
  EXPECT_EQ(display(families({2}), &sets), (walked_rows{{"5f3a0004", 20}}));
  EXPECT_STREQ(sets[0].VIEW_IDX_PTH, "");  // tapes show no index path
  EXPECT_TRUE(display(families({})).empty());
}

TEST_F(MediaView, SetsAndImportsAfterADate) {
  walked_rows rows;
  Backup b{};
  Media m{};
  while (UpdateMediaBackups(b, m, "20240203000000") == 1) rows.emplace_back(b.REC_ID, m.VOL_ID);
  // The date itself is excluded: 5f3a0003 bears exactly this date and is missing.
  EXPECT_EQ(rows, (walked_rows{{"5f3a0005", 0}, {"5f3a0004", 20}}));

  std::vector<std::string> imports;
  while (DisplayImports(b) == 1) imports.emplace_back(b.SCRIPT);
  EXPECT_EQ(imports, (std::vector<std::string>{"Monday", "Documents"}));
  // The tape import's set path has no "\": its SCRIPT stays as passed.
  imports.clear();
  for (Backup n{}; UpdateMediaImports("20240203000000", n) == 1; n = Backup{}) {
    // The record starts blank, so "passed" in the list means that the call left SCRIPT empty.
    set_text(n.SCRIPT, n.SCRIPT[0] ? n.SCRIPT : "passed");
    imports.emplace_back(std::string(n.REC_ID) + " " + n.SCRIPT);
  }
  EXPECT_EQ(imports, (std::vector<std::string>{"5f3a0005 passed"}));
  for (Backup n{}; UpdateMediaImports("20240101000000", n) == 1; n = Backup{})
    imports.emplace_back(n.REC_ID);
  // The list was not cleared, so its first entry is from the walk before. The earlier date lets
  // both imports in, the newer one first.
  EXPECT_EQ(imports, (std::vector<std::string>{"5f3a0005 passed", "5f3a0005", "5f3a0003"}));
}

}  // namespace
}  // namespace qr::catalog
