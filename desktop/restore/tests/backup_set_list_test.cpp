// The restore view's set list without a window: sets placed under their media and groups,
// exact totals that survive removals, and set keys taken only from set rows.
#include "desktop/restore/backup_set_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "desktop/app/size_text.h"

namespace qr::desktop {
namespace {

Backup set_of(uint32_t key, int64_t files, int64_t bytes, int activity = 0,
              const char* name = "Nightly") {
  Backup b{};
  std::snprintf(b.REC_ID, sizeof b.REC_ID, "%08x", key);
  std::snprintf(b.SCRIPT, sizeof b.SCRIPT, "%s", name);
  std::snprintf(b.BKP_DATE, sizeof b.BKP_DATE, "2026%010u", key);
  b.FILES = files;
  b.BYTES = bytes;
  b.ACTIVITY = activity;
  return b;
}

Media medium_of(uint32_t vol, const char* path, int type, const char* owner = "") {
  Media m{};
  m.VOL_ID = vol;
  std::snprintf(m.FILE_PTH, sizeof m.FILE_PTH, "%s", path);
  std::snprintf(m.OWNER, sizeof m.OWNER, "%s", owner);
  m.TYPE = type;
  m.INIT_DATE = 1700000000;
  return m;
}

std::vector<std::string> texts_in_order(const backup_set_list& list) {
  std::vector<std::string> out;
  for (int id : list.ids_in_order()) out.push_back(list.row(id)->texts[column_media]);
  return out;
}

TEST(BackupSetList, AnEmptyCatalogueLeavesTheRootAlone) {
  backup_set_list list;
  list.drop_empty_groups();
  EXPECT_EQ(texts_in_order(list), (std::vector<std::string>{"Media View"}));
  EXPECT_FALSE(list.has_sets());
}

TEST(BackupSetList, SetsStandUnderTheirMediaAndGroups) {
  backup_set_list list;
  list.add_set(set_of(0x65000010, 1, 10, 2, "Old.qk7"), Media{});
  list.add_set(set_of(0x65000002, 3, 30), medium_of(0x64000000, "D:\\sets", 1));
  list.add_set(set_of(0x65000001, 2, 20), medium_of(0x64000000, "d:\\SETS", 1));
  list.add_set(set_of(0x65000003, 4, 40), medium_of(0x64000001, "Tape 1", 2, "tape0"));
  list.add_set(set_of(0x65000004, 5, 50), medium_of(0x64000002, "\\\\srv\\share\\x", 5));
  list.drop_empty_groups();

  EXPECT_EQ(texts_in_order(list),
            (std::vector<std::string>{"Media View", "Disk Backups", "D:\\sets", "Nightly",
                                      "Nightly", "\\\\srv\\share\\x", "Nightly", "Tape Backups",
                                      "Tape 1", "Nightly", "Imported Backups", "Old.qk7"}));
  const set_row* disk = list.group_row(disk_group);
  ASSERT_NE(disk, nullptr);
  EXPECT_TRUE(disk->bold);
  EXPECT_EQ(disk->files, 10u);
  EXPECT_EQ(disk->texts[column_files], "10");
  EXPECT_EQ(list.group_row(cd_dvd_group), nullptr);

  const set_row* tape_set = list.find_set("65000003");
  ASSERT_NE(tape_set, nullptr);
  const set_row* tape = list.row(tape_set->parent);
  EXPECT_EQ(tape->texts[column_type], "Tape");
  EXPECT_EQ(tape->texts[column_location], "tape0");
  EXPECT_EQ(tape->image, image_tape_medium);
  EXPECT_EQ(tape_set->texts[column_type], "Backup Job");
  EXPECT_EQ(tape_set->image, image_job);
  // The pictures: the tape group and its tape show tapes, the set a file.
  const std::vector<item_icon> icons = set_images();
  const set_row* tapes = list.group_row(tape_group);
  ASSERT_NE(tapes, nullptr);
  EXPECT_EQ(icons.at(size_t(tapes->image)), item_icon::tape);
  EXPECT_EQ(icons.at(size_t(tape->image)), item_icon::tape);
  EXPECT_EQ(icons.at(size_t(tape_set->image)), item_icon::file);
  EXPECT_EQ(list.row(list.find_set("65000001")->parent)->texts[column_location], "D:");
  EXPECT_EQ(list.row(list.find_set("65000004")->parent)->texts[column_location], "\\\\srv\\share");
  EXPECT_EQ(list.find_set("65000010")->parent, list.group_row(imported_group)->id);
  EXPECT_EQ(list.watermark(), "20261694498832");  // the newest BKP_DATE placed

  // A set placed twice is listed once.
  list.add_set(set_of(0x65000003, 4, 40), medium_of(0x64000001, "Tape 1", 2, "tape0"));
  EXPECT_EQ(list.group_row(tape_group)->files, 4u);
}

// A set is shown created when it was written (its row's stamp), not at the moment its key
// stands for: a timed schedule's sets carry the key of the schedule, made when it was saved.
TEST(BackupSetList, ASetIsCreatedWhenItWasWrittenNotWhenItsKeyWasMade) {
  const uint32_t saved = 1700000000;  // the schedule saved in November 2023
  std::tm run{};
  run.tm_year = 2026 - 1900;
  run.tm_mon = 0;
  run.tm_mday = 2;
  run.tm_hour = 3;
  run.tm_min = 4;
  run.tm_sec = 5;
  run.tm_isdst = -1;
  const std::time_t written = std::mktime(&run);
  struct Case {
    const char* stamp;
    std::time_t shown;
  } cases[] = {{"20260102030405", written},
               {"2026010203", std::time_t(saved)},      // no whole stamp: the key's moment
               {"20261302030405", std::time_t(saved)},  // no month 13
               {"", std::time_t(saved)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    backup_set_list list;
    Backup set = set_of(saved, 1, 10);
    std::snprintf(set.BKP_DATE, sizeof set.BKP_DATE, "%s", c.stamp);
    list.add_set(set, medium_of(0x64000000, "D:\\sets", 1));
    int row = -1;
    for (int id : list.ids_in_order())
      if (list.row(id)->kind == set_row_kind::job) row = id;
    ASSERT_GE(row, 0);
    EXPECT_EQ(list.row(row)->texts[column_created], set_date_text(c.shown));
  }
  EXPECT_NE(set_date_text(written), set_date_text(std::time_t(saved)));
}

// A set the catalogue holds on no medium (the engine records an import so) stands with the
// imported sets, never under a medium row with no name dated 1970.
TEST(BackupSetList, ASetOnNoMediumStandsWithTheImportedSets) {
  backup_set_list list;
  list.add_set(set_of(0x65000020, 2, 20, 0, "Imported"), Media{});
  list.add_set(set_of(0x65000021, 1, 10), medium_of(0x64000000, "D:\\sets", 1));
  list.drop_empty_groups();
  EXPECT_EQ(texts_in_order(list),
            (std::vector<std::string>{"Media View", "Disk Backups", "D:\\sets", "Nightly",
                                      "Imported Backups", "Imported"}));
  const set_row* imported = list.find_set("65000020");
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(imported->parent, list.group_row(imported_group)->id);
  EXPECT_EQ(list.group_row(disk_group)->files, 1u);
}

// Imported sets on a medium stand with the imported sets: those the engine records as imports,
// and those it recorded before as backups, told by the set their row names as the job's
// script; a backup on the same medium stays under it.
TEST(BackupSetList, ImportsOnAMediumStandWithTheImportedSets) {
  backup_set_list list;
  const Media medium = medium_of(0x64000000, "D:\\sets", 1);
  list.add_set(set_of(0x65000030, 2, 20, 2, "Imported"), medium);
  Backup earlier = set_of(0x65000031, 2, 20, 0, "Earlier");
  std::snprintf(earlier.SCRIPT_PTH, sizeof earlier.SCRIPT_PTH, "%s", "D:\\sets\\Earlier.qk7");
  list.add_set(earlier, medium);
  Backup nightly = set_of(0x65000032, 1, 10);
  std::snprintf(nightly.SCRIPT_PTH, sizeof nightly.SCRIPT_PTH, "%s", "C:\\jobs\\Nightly.qkp");
  list.add_set(nightly, medium);
  list.drop_empty_groups();
  EXPECT_EQ(texts_in_order(list),
            (std::vector<std::string>{"Media View", "Disk Backups", "D:\\sets", "Nightly",
                                      "Imported Backups", "Imported", "Earlier"}));
}

// Sizes whose texts round: the totals come from the rows' numbers, not from their texts.
TEST(BackupSetList, TotalsStayExactAfterRemovals) {
  const int64_t sizes[] = {1'073'741'823, 996'148, 5'000'000'001, 1'023, 7};
  backup_set_list list;
  int64_t all = 0;
  for (uint32_t i = 0; i < std::size(sizes); ++i) {
    list.add_set(set_of(0x66000000 + i, 1, sizes[i]),
                 medium_of(0x64000000 + i % 2, i % 2 ? "E:\\b" : "E:\\a", 1));
    all += sizes[i];
  }
  for (uint32_t removed = 0; removed < std::size(sizes); ++removed) {
    char key[9];
    std::snprintf(key, sizeof key, "%08x", 0x66000000 + removed);
    ASSERT_TRUE(list.remove_set(key));
    all -= sizes[removed];
    const set_row* group = list.group_row(disk_group);
    if (removed + 1 == std::size(sizes)) {
      EXPECT_EQ(group, nullptr) << "the last removal drops the empty group";
      break;
    }
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->bytes, uint64_t(all));
    EXPECT_EQ(group->texts[column_bytes], FormatSizeText(all));
    EXPECT_EQ(group->files, std::size(sizes) - removed - 1);
  }
  EXPECT_FALSE(list.remove_set("66000000"));
  list.drop_empty_groups();  // the groups that never held a set
  EXPECT_EQ(texts_in_order(list), (std::vector<std::string>{"Media View"}));
}

TEST(BackupSetList, RemovingAMediumTakesItsSetsAndTotals) {
  backup_set_list list;
  list.add_set(set_of(0x65000001, 1, 100), medium_of(1, "E:\\a", 1));
  list.add_set(set_of(0x65000002, 2, 200), medium_of(2, "E:\\b", 1));
  EXPECT_FALSE(list.remove_medium("E:\\a", 2)) << "a tape of that name is not there";
  ASSERT_TRUE(list.remove_medium("e:\\A", 1));
  EXPECT_EQ(list.find_set("65000001"), nullptr);
  EXPECT_EQ(list.group_row(disk_group)->bytes, 200u);
  list.remove_group(disk_group);
  EXPECT_FALSE(list.has_sets());
}

// A medium's value is its volume id, which formats like a job key: only set rows give keys.
TEST(BackupSetList, OnlySetRowsGiveKeys) {
  backup_set_list list;
  list.add_set(set_of(0x65000001, 1, 1), medium_of(0x65000000, "E:\\a", 1));
  const set_row* set = list.find_set("65000001");
  ASSERT_NE(set, nullptr);
  const int medium = set->parent;
  const int group = list.row(medium)->parent;
  struct {
    std::vector<int> rows;
    std::vector<std::string> keys;
  } cases[] = {
      {{medium}, {}},
      {{group, list.root().id}, {}},
      {{medium, set->id, group}, {"65000001"}},
      {{-1, 999}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(list.set_keys(c.rows), c.keys);
}

// The restore view rebuilds the list after every job end: a list rebuilt many times, and one
// whose sets come and go, keeps no more slots than it ever held rows, and a row's key finds
// the same row in the rebuilt list.
TEST(BackupSetList, RebuildsAndRemovalsKeepNoMoreSlotsThanRowsAndKeysOutliveThem) {
  const auto fill = [](backup_set_list& list) {
    list.clear();
    for (uint32_t i = 0; i < 20; ++i) {
      const bool tape = i % 4 == 3;
      const std::string path = tape ? "Tape 3" : "E:\\m" + std::to_string(i % 4);
      list.add_set(set_of(0x67000000 + i, 1, 1, i % 5 == 0 ? 2 : 0),
                   medium_of(i % 4, path.c_str(), tape ? 2 : 1));
    }
    list.drop_empty_groups();
  };
  backup_set_list list;
  fill(list);
  const size_t shown = list.ids_in_order().size();
  // A fill makes every group and drops those left empty: their slots wait for the next rows.
  const size_t stored = list.stored_rows();
  EXPECT_LE(stored, shown + set_group_count);
  const set_row* set = list.find_set("67000007");
  ASSERT_NE(set, nullptr);
  const std::string set_key = list.row_key(set->id), medium_key = list.row_key(set->parent);
  for (int reload = 0; reload < 200; ++reload) fill(list);
  EXPECT_EQ(list.ids_in_order().size(), shown);
  EXPECT_EQ(list.stored_rows(), stored);
  const int found = list.find_row(set_key);
  ASSERT_GE(found, 0);
  EXPECT_EQ(list.row(found), list.find_set("67000007"));
  EXPECT_EQ(list.find_row(medium_key), list.find_set("67000007")->parent);
  EXPECT_EQ(list.find_row("jno such row"), -1);
  EXPECT_EQ(list.row_key(-1), "");

  // Sets removed and added one by one between rebuilds take the slots the removed ones left.
  for (uint32_t i = 0; i < 200; ++i) {
    char key[9];
    std::snprintf(key, sizeof key, "%08x", 0x67000000 + i);
    ASSERT_TRUE(list.remove_set(key)) << key;
    list.add_set(set_of(0x67000000 + i + 20, 1, 1), medium_of(9, "E:\\churn", 1));
  }
  EXPECT_LE(list.stored_rows(), stored + 2);
  EXPECT_EQ(list.group_row(disk_group)->files, 20u);
}

TEST(BackupSetList, MediaTypesFallIntoTheirGroups) {
  const int expected[] = {disk_group,   disk_group, tape_group,   tape_group,
                          cd_dvd_group, disk_group, cd_dvd_group, cd_dvd_group};
  for (int type = 0; type < 8; ++type) EXPECT_EQ(group_of_media_type(type), expected[type]);
}

}  // namespace
}  // namespace qr::desktop
