#pragma once
// The records that cross QrCatalog's exported functions, byte for byte as the engine, the
// desktop program and the job history file (logs.db) lay them out: little-endian, 32-bit
// integers where the columns are numbers, texts NUL-terminated inside their region (a text
// that fills its region has no terminator), flag bytes 0 or 1. Every member lies on its
// natural alignment, so the plain structs have no padding; the offsets are pinned below and by
// a test.
//
// Text columns read into a record lose their trailing blanks; record texts written to a
// column are blank-padded.

#include <bit>
#include <cstddef>
#include <cstdint>

namespace qr {

// One JobsTable.dbf row, and one record of logs.db.
struct Backup {
  char REC_ID[9];
  char SCRIPT[243];
  char SCRIPT_PTH[243];
  char BKP_DATE[15];
  char BKP_TYPE[14];  // at most 10 characters
  int32_t ROT_SCH;
  char IDX_TYPE[6];
  char BKPSET_PTH[243];
  char IDX_PTH[243];
  int32_t SEQ_NO;
  char PREV_RECID[9];
  char NEXT_RECID[11];  // at most 8 characters
  int32_t PARTL_IND;
  char LOG_PTH[244];
  int32_t DEFSCR_IND;
  int32_t RMVMED_IND;
  int32_t MAX_SEQ_NO;
  int32_t STATUS_IND;
  int32_t ACTIVITY;
  char COMP_NAME[241];
  char DESC[100];
  uint8_t ENCRYP_IND;
  uint8_t reserved_1654[10];  // zero
  int64_t FILES;
  int64_t BYTES;
  int32_t FIND_BY;      // set lookups: 0 by REC_ID, 1 by BKPSET_PTH
  int32_t LOG_DEL_IND;  // logs.db: non-zero once the desktop program hid the entry
  int32_t MED_TYPE;
  char VIEW_IDX_PTH[260];  // IDX_PTH as the media-view readers return it
  uint8_t DR_IND;
  uint8_t reserved_1953[7];  // zero
};

// One MEDIA.DBF row.
struct Media {
  uint32_t VOL_ID;  // unsigned: the identity numbers of media use all 32 bits
  char FILE_PTH[100];
  int32_t ROT_NUM;
  int32_t INIT_DATE;
  int32_t EXP_DATE;
  char DESC[100];
  uint8_t FULL_IND;
  uint8_t reserved_217[3];
  int32_t SEQ_NO;
  char OWNER[100];
  int32_t TYPE;
  int32_t FORMAT;
  int32_t BKP_COUNT;  // links of the volume, filled by GetMediaVolume; never stored
  int32_t NUM_WRITE;
  uint32_t H_TREEITEM;
};

// One MEDBKP.DBF row (DEL_IND is not carried).
struct Medbkp {
  char REC_ID[9];
  uint8_t reserved_9[3];
  uint32_t VOL_ID;  // unsigned: the identity numbers of media use all 32 bits
  int32_t SET_NUM;
  int32_t SEQ_NO;
};

// Which media families a media-view or delete operation covers; passed by value.
struct MediaTypes {
  uint8_t all;        // every job that has a volume, whatever its family
  uint8_t family[8];  // family[k]: medium family code k
};

// A change of the catalogue that a program whose user may not write its tables (a member's
// desktop program) hands to the service, which makes it with the catalogue's own function once
// it has checked the caller (SetCatalogChangeRoute, ApplyCatalogChange in qrcatalog.h). ACTION
// names the function (catalog_change below); the fields it takes carry its arguments, the rest
// are zero. RESULT comes back with the function's result, MEDIA with the record as
// AddMediaRecordUI left it. The record crosses the control interface whole.
struct CatalogChange {
  int32_t ACTION;
  int32_t RESULT;
  uint32_t VOL_ID;    // DelMediaRecordUI's volume
  int32_t TYPE;       // ChangeMediaNameUI's TYPE
  Media MEDIA;        // AddMediaRecordUI's record
  MediaTypes TYPES;   // DeleteMediaTypeUI's families
  char REC_ID[9];     // DeleteRecIDUI's set; the set of the row ModifyBackupUI changes
  char BKP_DATE[15];  // with REC_ID, the row ModifyBackupUI changes
  char COLUMN[11];    // ModifyBackupUI's column
  char VALUE[244];    // ModifyBackupUI's value (at most 242 characters)
  char PATH[260];     // DelMediaRecordUI's location; ChangeMediaNameUI's old location
  char NEW_PATH[260]; // ChangeMediaNameUI's new location
};

// CatalogChange::ACTION.
namespace catalog_change {
inline constexpr int32_t delete_set = 1;       // DeleteRecIDUI(REC_ID)
inline constexpr int32_t modify_set = 2;       // ModifyBackupUI(COLUMN, VALUE) on one row
inline constexpr int32_t delete_imports = 3;   // DeleteImportsUI()
inline constexpr int32_t add_volume = 4;       // AddMediaRecordUI(MEDIA)
inline constexpr int32_t delete_volume = 5;    // DelMediaRecordUI(VOL_ID)
inline constexpr int32_t delete_volume_at = 6; // DelMediaRecordUI(PATH)
inline constexpr int32_t delete_family = 7;    // DeleteMediaTypeUI(TYPES)
inline constexpr int32_t move_volume = 8;      // ChangeMediaNameUI(PATH, NEW_PATH, TYPE)
inline constexpr int32_t pack = 9;             // PackAndCompress()
// The service's own, for a job log it deletes: ModifyBackupUI("LOG_PTH", " ") on the sets
// QueryBackupTableByUI("LOG_PTH", PATH) lists.
inline constexpr int32_t forget_log = 10;
// The tables OpenTablesUI opens, made where they are missing (the service opens them so).
inline constexpr int32_t make_tables = 11;
}  // namespace catalog_change

// The records are shared as raw bytes with little-endian peers and files.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(Backup) == 1960);
static_assert(offsetof(Backup, SCRIPT) == 9 && offsetof(Backup, SCRIPT_PTH) == 252 &&
              offsetof(Backup, BKP_DATE) == 495 && offsetof(Backup, BKP_TYPE) == 510 &&
              offsetof(Backup, ROT_SCH) == 524 && offsetof(Backup, IDX_TYPE) == 528 &&
              offsetof(Backup, BKPSET_PTH) == 534 && offsetof(Backup, IDX_PTH) == 777 &&
              offsetof(Backup, SEQ_NO) == 1020 && offsetof(Backup, PREV_RECID) == 1024 &&
              offsetof(Backup, NEXT_RECID) == 1033 && offsetof(Backup, PARTL_IND) == 1044 &&
              offsetof(Backup, LOG_PTH) == 1048 && offsetof(Backup, DEFSCR_IND) == 1292 &&
              offsetof(Backup, RMVMED_IND) == 1296 && offsetof(Backup, MAX_SEQ_NO) == 1300 &&
              offsetof(Backup, STATUS_IND) == 1304 && offsetof(Backup, ACTIVITY) == 1308 &&
              offsetof(Backup, COMP_NAME) == 1312 && offsetof(Backup, DESC) == 1553 &&
              offsetof(Backup, ENCRYP_IND) == 1653 && offsetof(Backup, FILES) == 1664 &&
              offsetof(Backup, BYTES) == 1672 && offsetof(Backup, FIND_BY) == 1680 &&
              offsetof(Backup, LOG_DEL_IND) == 1684 && offsetof(Backup, MED_TYPE) == 1688 &&
              offsetof(Backup, VIEW_IDX_PTH) == 1692 && offsetof(Backup, DR_IND) == 1952);
static_assert(sizeof(Media) == 344);
static_assert(offsetof(Media, FILE_PTH) == 4 && offsetof(Media, ROT_NUM) == 104 &&
              offsetof(Media, INIT_DATE) == 108 && offsetof(Media, EXP_DATE) == 112 &&
              offsetof(Media, DESC) == 116 && offsetof(Media, FULL_IND) == 216 &&
              offsetof(Media, SEQ_NO) == 220 && offsetof(Media, OWNER) == 224 &&
              offsetof(Media, TYPE) == 324 && offsetof(Media, FORMAT) == 328 &&
              offsetof(Media, BKP_COUNT) == 332 && offsetof(Media, NUM_WRITE) == 336 &&
              offsetof(Media, H_TREEITEM) == 340);
static_assert(sizeof(Medbkp) == 24);
static_assert(offsetof(Medbkp, VOL_ID) == 12 && offsetof(Medbkp, SET_NUM) == 16 &&
              offsetof(Medbkp, SEQ_NO) == 20);
static_assert(sizeof(MediaTypes) == 9);
static_assert(sizeof(CatalogChange) == 1168);
static_assert(offsetof(CatalogChange, RESULT) == 4 && offsetof(CatalogChange, VOL_ID) == 8 &&
              offsetof(CatalogChange, TYPE) == 12 && offsetof(CatalogChange, MEDIA) == 16 &&
              offsetof(CatalogChange, TYPES) == 360 && offsetof(CatalogChange, REC_ID) == 369 &&
              offsetof(CatalogChange, BKP_DATE) == 378 && offsetof(CatalogChange, COLUMN) == 393 &&
              offsetof(CatalogChange, VALUE) == 404 && offsetof(CatalogChange, PATH) == 648 &&
              offsetof(CatalogChange, NEW_PATH) == 908);

}  // namespace qr
