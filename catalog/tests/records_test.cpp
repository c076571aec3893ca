// The records that cross the library's interface keep the byte layout the engine, the desktop
// program and logs.db share.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "catalog/catalog_records.h"

namespace qr {
namespace {

// Pins the records' sizes, member offsets, integer byte order and action numbers to literal
// values, so that a reordered, widened or repadded member fails a test instead of silently moving
// bytes. For the two long records, a table of expected places stands beside one the compiler fills
// through QR_PLACE, and the two are compared index by index, so both must list the members in the
// same order. The smaller records are checked by size and offset only. The tests open no files and
// share nothing but this struct and its macro.
struct field_place {
  const char* name;
  size_t offset;
  size_t size;
};

// Both offsetof and sizeof work on the type alone, so no record has to be built. For an array
// member the size is that of the whole array, terminator included: 9 for an eight-character
// REC_ID.
#define QR_PLACE(record, member) \
  field_place { #member, offsetof(record, member), sizeof(record::member) }

TEST(Records, BackupLayout) {
  // DR_IND ends at 1952 + 1 = 1953, so the total also pins the seven bytes after it. Arrays of
  // records and files of them step by this number.
  EXPECT_EQ(sizeof(Backup), 1960u);
  // Up to ENCRYP_IND each member starts where the one before ends: 0 + 9 = 9 for SCRIPT, 9 + 243 =
  // 252 for SCRIPT_PTH. FILES does not: ENCRYP_IND ends at 1654 and FILES starts at 1664, more
  // than alignment to 8 needs, so that offset cannot be worked out from the neighbours.
  const field_place places[] = {{"REC_ID", 0, 9},         {"SCRIPT", 9, 243},
                                {"SCRIPT_PTH", 252, 243}, {"BKP_DATE", 495, 15},
                                {"BKP_TYPE", 510, 14},    {"ROT_SCH", 524, 4},
                                {"IDX_TYPE", 528, 6},     {"BKPSET_PTH", 534, 243},
                                {"IDX_PTH", 777, 243},    {"SEQ_NO", 1020, 4},
                                {"PREV_RECID", 1024, 9},  {"NEXT_RECID", 1033, 11},
                                {"PARTL_IND", 1044, 4},   {"LOG_PTH", 1048, 244},
                                {"DEFSCR_IND", 1292, 4},  {"RMVMED_IND", 1296, 4},
                                {"MAX_SEQ_NO", 1300, 4},  {"STATUS_IND", 1304, 4},
                                {"ACTIVITY", 1308, 4},    {"COMP_NAME", 1312, 241},
                                {"DESC", 1553, 100},      {"ENCRYP_IND", 1653, 1},
                                {"FILES", 1664, 8},       {"BYTES", 1672, 8},
                                {"FIND_BY", 1680, 4},     {"LOG_DEL_IND", 1684, 4},
                                {"MED_TYPE", 1688, 4},    {"VIEW_IDX_PTH", 1692, 260},
                                {"DR_IND", 1952, 1}};
  const field_place actual[] = {
      QR_PLACE(Backup, REC_ID),       QR_PLACE(Backup, SCRIPT),      QR_PLACE(Backup, SCRIPT_PTH),
      QR_PLACE(Backup, BKP_DATE),     QR_PLACE(Backup, BKP_TYPE),    QR_PLACE(Backup, ROT_SCH),
      QR_PLACE(Backup, IDX_TYPE),     QR_PLACE(Backup, BKPSET_PTH),  QR_PLACE(Backup, IDX_PTH),
      QR_PLACE(Backup, SEQ_NO),       QR_PLACE(Backup, PREV_RECID),  QR_PLACE(Backup, NEXT_RECID),
      QR_PLACE(Backup, PARTL_IND),    QR_PLACE(Backup, LOG_PTH),     QR_PLACE(Backup, DEFSCR_IND),
      QR_PLACE(Backup, RMVMED_IND),   QR_PLACE(Backup, MAX_SEQ_NO),  QR_PLACE(Backup, STATUS_IND),
      QR_PLACE(Backup, ACTIVITY),     QR_PLACE(Backup, COMP_NAME),   QR_PLACE(Backup, DESC),
      QR_PLACE(Backup, ENCRYP_IND),   QR_PLACE(Backup, FILES),       QR_PLACE(Backup, BYTES),
      QR_PLACE(Backup, FIND_BY),      QR_PLACE(Backup, LOG_DEL_IND), QR_PLACE(Backup, MED_TYPE),
      QR_PLACE(Backup, VIEW_IDX_PTH), QR_PLACE(Backup, DR_IND)};
  // Fatal, because the loop uses one index for both arrays and would run past the shorter one.
  ASSERT_EQ(std::size(places), std::size(actual));
  for (size_t i = 0; i < std::size(places); ++i) {
    // The name is compared first, so that lists in different orders show up as a naming mismatch
    // and not as a puzzling offset.
    EXPECT_STREQ(actual[i].name, places[i].name);
    EXPECT_EQ(actual[i].offset, places[i].offset) << places[i].name;
    EXPECT_EQ(actual[i].size, places[i].size) << places[i].name;
  }
}

TEST(Records, MediaLinkAndTypeLayouts) {
  EXPECT_EQ(sizeof(Media), 344u);
  const field_place media[] = {
      QR_PLACE(Media, VOL_ID),    QR_PLACE(Media, FILE_PTH),  QR_PLACE(Media, ROT_NUM),
      QR_PLACE(Media, INIT_DATE), QR_PLACE(Media, EXP_DATE),  QR_PLACE(Media, DESC),
      QR_PLACE(Media, FULL_IND),  QR_PLACE(Media, SEQ_NO),    QR_PLACE(Media, OWNER),
      QR_PLACE(Media, TYPE),      QR_PLACE(Media, FORMAT),    QR_PLACE(Media, BKP_COUNT),
      QR_PLACE(Media, NUM_WRITE), QR_PLACE(Media, H_TREEITEM)};
  // Sizes are held only through the gaps: FILE_PTH runs from 4 to 104, and H_TREEITEM at 340 has
  // just four bytes before the end at 344. The loop is bounded by the other array, so a member
  // added there needs its offset here too.
  const size_t media_offsets[] = {0, 4, 104, 108, 112, 116, 216, 220, 224, 324, 328, 332, 336, 340};
  for (size_t i = 0; i < std::size(media); ++i)
    EXPECT_EQ(media[i].offset, media_offsets[i]) << media[i].name;
  EXPECT_EQ(sizeof(Media::FILE_PTH), 100u);

  EXPECT_EQ(sizeof(Medbkp), 24u);
  EXPECT_EQ(offsetof(Medbkp, VOL_ID), 12u);
  EXPECT_EQ(offsetof(Medbkp, SET_NUM), 16u);
  EXPECT_EQ(offsetof(Medbkp, SEQ_NO), 20u);
  // An odd size means that no member needs alignment, which lets the struct sit inside
  // CatalogChange at 360 with REC_ID following directly at 369.
  EXPECT_EQ(sizeof(MediaTypes), 9u);
  EXPECT_EQ(offsetof(MediaTypes, family), 1u);
}

TEST(Records, CatalogChangeLayout) {
  EXPECT_EQ(sizeof(CatalogChange), 1168u);
  // MEDIA embeds a whole Media, 16 + 344 = 360, so a change to that record moves everything from
  // TYPES on. NEW_PATH ends at 908 + 260 = 1168, which leaves no padding at the end.
  const field_place places[] = {{"ACTION", 0, 4},     {"RESULT", 4, 4},      {"VOL_ID", 8, 4},
                                {"TYPE", 12, 4},      {"MEDIA", 16, 344},    {"TYPES", 360, 9},
                                {"REC_ID", 369, 9},   {"BKP_DATE", 378, 15}, {"COLUMN", 393, 11},
                                {"VALUE", 404, 244},  {"PATH", 648, 260},    {"NEW_PATH", 908, 260}};
  const field_place actual[] = {
      QR_PLACE(CatalogChange, ACTION),  QR_PLACE(CatalogChange, RESULT),
      QR_PLACE(CatalogChange, VOL_ID),  QR_PLACE(CatalogChange, TYPE),
      QR_PLACE(CatalogChange, MEDIA),   QR_PLACE(CatalogChange, TYPES),
      QR_PLACE(CatalogChange, REC_ID),  QR_PLACE(CatalogChange, BKP_DATE),
      QR_PLACE(CatalogChange, COLUMN),  QR_PLACE(CatalogChange, VALUE),
      QR_PLACE(CatalogChange, PATH),    QR_PLACE(CatalogChange, NEW_PATH)};
  ASSERT_EQ(std::size(places), std::size(actual));
  for (size_t i = 0; i < std::size(places); ++i) {
    EXPECT_STREQ(actual[i].name, places[i].name);
    EXPECT_EQ(actual[i].offset, places[i].offset) << places[i].name;
    EXPECT_EQ(actual[i].size, places[i].size) << places[i].name;
  }
  // The actions as peers number them.
  EXPECT_EQ(catalog_change::delete_set, 1);
  // Literal numbers are used so that an action inserted or moved within the list, which would
  // renumber those after it, fails here.
  EXPECT_EQ(catalog_change::modify_set, 2);
  EXPECT_EQ(catalog_change::delete_imports, 3);
  EXPECT_EQ(catalog_change::add_volume, 4);
  EXPECT_EQ(catalog_change::delete_volume, 5);
  EXPECT_EQ(catalog_change::delete_volume_at, 6);
  EXPECT_EQ(catalog_change::delete_family, 7);
  EXPECT_EQ(catalog_change::move_volume, 8);
  EXPECT_EQ(catalog_change::pack, 9);
  EXPECT_EQ(catalog_change::forget_log, 10);
  EXPECT_EQ(catalog_change::make_tables, 11);
}

// Integers are stored little-endian: a logs.db record written on another machine reads back.
TEST(Records, IntegersAreLittleEndian) {
  Backup b{};
  // The first and last bytes differ, so the order shows: little-endian gives 0D 0A 0D 0A at 524 to
  // 527, big-endian would begin with 0A. The indexes below are the offsets BackupLayout pins.
  b.ROT_SCH = 0x0A0D0A0D;
  b.FILES = 0x0102030405060708;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&b);
  EXPECT_EQ(bytes[524], 0x0D);
  EXPECT_EQ(bytes[527], 0x0A);
  EXPECT_EQ(bytes[1664], 0x08);
  EXPECT_EQ(bytes[1671], 0x01);
}

}  // namespace
}  // namespace qr
