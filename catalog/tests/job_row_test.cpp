// A finished job's JobsTable.dbf row: the writer's tests of the record, each with its code,
// the row as python3-dbfread reads it, and the desktop program's reading of a row.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/job_row.h"
#include "catalog/qrcatalog.h"
#include "catalog/table_query.h"
#include "catalog/tests/catalog_fixture.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/table.h"

namespace qr::catalog {
namespace {

using testing::backup_record;
using testing::key_of;
using testing::dbf_row;
using testing::read_with_dbfread;
using testing::set_text;

// Fourteen digits, the longest BKP_DATE that the column tests accept: a fifteenth gives
// bkp_date_too_long.
constexpr const char* date = "20240131120000";

// The engine's tables are already open when a test body starts, so tests add rows at once. Those
// that read the finished file with dbfread close the tables first.
class JobRow : public testing::EngineTablesTest {
 protected:
  // The rows of JobsTable.dbf as the table file says now (the format row included).
  uint32_t row_count() const {
    // Opens the file a second time through a table object of its own, so the number comes from the
    // file and not from the engine's open table.
    xbase::table t;
    uint32_t count = 0;
    // A failed open or count gives 0 both before and after a write, so it cannot pass for a
    // written row: the success cases expect one more than before.
    if (t.open(db_host() / "JobsTable.dbf") != xbase::code::success ||
        t.record_count(count) != xbase::code::success)
      return 0;
    return count;
  }

  // The live rows by REC_ID, as dbfread reads them.
  std::map<std::string, dbf_row> rows_by_key() const {
    // Keyed by REC_ID alone, so of two rows of one job with different dates the later one wins. A
    // test that needs both has to read the list itself.
    std::map<std::string, dbf_row> out;
    for (const dbf_row& r : read_with_dbfread(db_host() / "JobsTable.dbf").live())
      out[r["REC_ID"]] = r;
    return out;
  }
};

// Each case damages one valid record. The code must be the same from check_job_row alone and from
// the real write, and the table may grow only when that code is success.
TEST_F(JobRow, EachColumnTestHasItsCodeAndWritesNothing) {
  // The two sides of the limit shared by the path and script columns: 240 characters are taken,
  // 241 are refused.
  const std::string s240(240, 's'), s241(241, 's');
  struct row_case {
    const char* what;
    // A std::function rather than a plain function pointer, since some cases capture the long
    // strings above.
    std::function<void(Backup&)> change;
    int result;
  };
  // Where a limit is tested from both sides, the accepted value stands beside the refused one, as
  // with ROT_SCH 999999 and 1000000.
  const row_case cases[] = {
      {"a whole record", [](Backup&) {}, code::success},
      {"REC_ID of 9", [](Backup& b) { set_text(b.REC_ID, "123456789"); }, code::rec_id_too_long},
      {"REC_ID empty", [](Backup& b) { set_text(b.REC_ID, ""); }, code::rec_id_empty},
      {"REC_ID of blanks", [](Backup& b) { set_text(b.REC_ID, "    "); }, code::rec_id_empty},
      // The digit test runs before the length tests and sees trailing blanks.
      {"BKP_DATE ending in a blank", [](Backup& b) { set_text(b.BKP_DATE, "2024013112000 "); },
       code::bkp_date_not_digits},
      {"BKP_DATE with dashes", [](Backup& b) { set_text(b.BKP_DATE, "2024-01-31"); },
       code::bkp_date_not_digits},
      {"BKP_DATE of 15 digits", [](Backup& b) { set_text(b.BKP_DATE, "202401311200001"); },
       code::bkp_date_too_long},
      {"BKP_DATE empty", [](Backup& b) { set_text(b.BKP_DATE, ""); }, code::bkp_date_empty},
      {"BKP_TYPE of 11", [](Backup& b) { set_text(b.BKP_TYPE, "Differentia"); },
       code::bkp_type_too_long},
      {"BKP_TYPE empty", [](Backup& b) { set_text(b.BKP_TYPE, " "); }, code::bkp_type_empty},
      {"ROT_SCH 1000000", [](Backup& b) { b.ROT_SCH = 1000000; }, code::rot_sch_too_large},
      {"ROT_SCH 999999", [](Backup& b) { b.ROT_SCH = 999999; }, code::success},
      {"IDX_TYPE of 6", [](Backup& b) { set_text(b.IDX_TYPE, "XMLXML"); }, code::idx_type_too_long},
      {"IDX_TYPE empty", [](Backup& b) { set_text(b.IDX_TYPE, ""); }, code::idx_type_empty},
      {"SCRIPT of 241", [&](Backup& b) { set_text(b.SCRIPT, s241); }, code::script_too_long},
      {"SCRIPT of 240", [&](Backup& b) { set_text(b.SCRIPT, s240); }, code::success},
      {"SCRIPT empty", [](Backup& b) { set_text(b.SCRIPT, ""); }, code::success},
      {"BKPSET_PTH of 241", [&](Backup& b) { set_text(b.BKPSET_PTH, s241); },
       code::bkpset_pth_too_long},
      {"BKPSET_PTH empty", [](Backup& b) { set_text(b.BKPSET_PTH, ""); }, code::bkpset_pth_empty},
      {"SCRIPT_PTH of 241", [&](Backup& b) { set_text(b.SCRIPT_PTH, s241); },
       code::script_pth_too_long},
      // 240 characters and then blanks up to the region's end still measure 240.
      {"SCRIPT_PTH of 240 and blanks", [&](Backup& b) { set_text(b.SCRIPT_PTH, s240 + "   "); },
       code::success},
      {"DEFSCR_IND 2", [](Backup& b) { b.DEFSCR_IND = 2; }, code::defscr_ind_out_of_range},
      {"RMVMED_IND -1", [](Backup& b) { b.RMVMED_IND = -1; }, code::rmvmed_ind_out_of_range},
      {"continuation with PREV_RECID of 9",
       [](Backup& b) {
         // SEQ_NO 2 makes the record a continuation, which is what brings PREV_RECID under test.
         // The same nine characters pass further down with SEQ_NO 1.
         b.SEQ_NO = 2;
         set_text(b.PREV_RECID, "123456789");
       },
       code::prev_recid_too_long},
      {"continuation without PREV_RECID", [](Backup& b) { b.SEQ_NO = 2; },
       code::prev_recid_empty},
      {"continuation 1000000",
       [](Backup& b) {
         // The record gets a usable PREV_RECID, so the number is the one thing wrong with it and
         // the code cannot come from the PREV_RECID tests.
         b.SEQ_NO = 1000000;
         set_text(b.PREV_RECID, "5f3a0000");
       },
       code::seq_no_too_large},
      // SEQ_NO 1 is a first set: PREV_RECID is not looked at.
      {"first set with PREV_RECID of 9",
       [](Backup& b) {
         b.SEQ_NO = 1;
         set_text(b.PREV_RECID, "123456789");
       },
       code::success},
      // The first failing test wins.
      {"REC_ID and BKP_DATE both wrong",
       [](Backup& b) {
         // Two columns are wrong at once, so the result shows which test runs first. Reordering
         // the tests in check_job_row changes the answer here although each single case would
         // still pass.
         set_text(b.REC_ID, "");
         set_text(b.BKP_DATE, "x");
       },
       code::rec_id_empty},
      {"BKP_TYPE and RMVMED_IND both wrong",
       [](Backup& b) {
         set_text(b.BKP_TYPE, "");
         b.RMVMED_IND = 5;
       },
       code::bkp_type_empty},
  };
  // Each case gets a key of its own. All the records carry the same date, and a second successful
  // write with an equal key and date would come back as duplicate_row.
  int n = 0;
  for (const row_case& c : cases) {
    Backup b = backup_record(key_of(++n), date);
    // Applied after the key is set, so a case can replace REC_ID too.
    c.change(b);
    EXPECT_EQ(check_job_row(b), c.result) << c.what;
    // Taken right before the write, so earlier successful cases do not disturb the comparison.
    const uint32_t before = row_count();
    EXPECT_EQ(AddNewBackupRecordEngine(b), c.result) << c.what;
    EXPECT_EQ(row_count(), before + (c.result == code::success ? 1 : 0)) << c.what;
  }
}

// Unlike the columns of the test above, these numbers do not refuse the record. The row is written
// with the nearest value that fits, and one warning tells of it.
TEST_F(JobRow, NumbersTooWideAreStoredAsTheNearestTheColumnHoldsWithAWarning) {
  struct number_case {
    // Used three times: as the name looked for in the warning, as the column read back, and as the
    // label of a failure.
    const char* column;
    std::function<void(Backup&)> change;
    const char* stored;
  };
  // FILES takes eight digits, so the nine of 100000000 become 99999999, and BYTES takes fourteen.
  // Values too low go up instead: ACTIVITY turns -1 into 0, and MED_TYPE, which can hold a sign,
  // turns -10 into -9.
  const number_case cases[] = {
      {"FILES", [](Backup& b) { b.FILES = 100000000; }, "99999999"},
      {"BYTES", [](Backup& b) { b.BYTES = 100000000000000; }, "99999999999999"},
      {"STATUS_IND", [](Backup& b) { b.STATUS_IND = 10; }, "9"},
      {"ACTIVITY", [](Backup& b) { b.ACTIVITY = -1; }, "0"},
      {"MAX_SEQ_NO", [](Backup& b) { b.MAX_SEQ_NO = 100000000; }, "99999999"},
      {"MED_TYPE", [](Backup& b) { b.MED_TYPE = -10; }, "-9"},
  };
  int n = 0;
  for (const number_case& c : cases) {
    Backup b = backup_record(key_of(++n), date);
    c.change(b);
    // Emptied for each case, so the count of one below covers just this record's check and write
    // together.
    testing::caught_warnings().clear();
    EXPECT_EQ(check_job_row(b), code::success) << c.column;
    EXPECT_EQ(AddNewBackupRecordEngine(b), code::success) << c.column;
    // ASSERT, because the next lines read the first warning.
    ASSERT_EQ(testing::caught_warnings().size(), 1u) << c.column;
    EXPECT_NE(testing::caught_warnings()[0].find(c.column), std::string::npos)
        << testing::caught_warnings()[0];
    EXPECT_NE(testing::caught_warnings()[0].find(c.stored), std::string::npos)
        << testing::caught_warnings()[0];
  }
  // Values that fit warn of nothing.
  testing::caught_warnings().clear();
  // The largest FILES that fits and a negative MED_TYPE within its range: neither may be changed
  // or warned about.
  Backup fits = backup_record(key_of(++n), date);
  fits.FILES = 99999999;
  fits.MED_TYPE = -1;
  EXPECT_EQ(AddNewBackupRecordEngine(fits), code::success);
  EXPECT_TRUE(testing::caught_warnings().empty());
  ASSERT_EQ(CloseTablesEngine(), 0);

  const auto rows = rows_by_key();
  // Counting restarts so that key_of gives each case the key it was written under. Both loops must
  // walk the cases in the same order.
  n = 0;
  for (const number_case& c : cases) {
    // at() throws when the row is missing, which GoogleTest reports as a failure, so a lost row
    // cannot go unnoticed.
    const dbf_row& r = rows.at(key_of(++n));
    EXPECT_EQ(r[c.column], c.stored) << c.column;
    // The rest of the row is the record's.
    EXPECT_EQ(r["DESC"], "Weekly documents") << c.column;
    EXPECT_EQ(r["BKPSET_PTH"], "disk://D:\\Sets\\Documents.qk7") << c.column;
  }
}

// Writes a first set filled with awkward values and then a continuation, and compares the columns
// as stored, including those the record does not fill.
TEST_F(JobRow, TheRowHoldsTheRecordAsTheColumnsTakeIt) {
  Backup first = backup_record("5f3a9c01", date);
  // A negative ROT_SCH is no error: the row gets 0.
  first.ROT_SCH = -5;
  // SEQ_NO 1 marks a first set, which is stored as SEQ_NO 0 with an empty PREV_RECID; the text set
  // on the next line must not reach the table.
  first.SEQ_NO = 1;
  set_text(first.PREV_RECID, "ignored");
  set_text(first.SCRIPT, "");
  set_text(first.SCRIPT_PTH, "");
  set_text(first.LOG_PTH, std::string(243, 'l'));  // longer than LOG_PTH: cut
  // One character over the column. COMP_NAME is cut to 240 like LOG_PTH, whereas 241 characters in
  // SCRIPT or BKPSET_PTH refuse the record.
  set_text(first.COMP_NAME, std::string(241, 'c'));
  set_text(first.DESC, std::string(100, 'd'));  // fills its region, no terminator
  // The column holds a yes or no, so 7 is stored as 1.
  first.ENCRYP_IND = 7;
  first.DR_IND = 1;
  first.DEFSCR_IND = 1;
  first.STATUS_IND = 2;
  // Eight digits here and fourteen in BYTES fill their columns exactly, so both must come back
  // unchanged.
  first.FILES = 99999999;
  first.BYTES = 12345678901234;
  first.MED_TYPE = 4;
  ASSERT_EQ(AddNewBackupRecordEngine(first), 0);

  Backup next = backup_record("5f3a9d00", "20240201000000");
  // A real continuation: here SEQ_NO and PREV_RECID are stored as given, in contrast to the first
  // set.
  next.SEQ_NO = 3;
  set_text(next.PREV_RECID, "5f3a9c01");
  next.ACTIVITY = 1;
  ASSERT_EQ(AddNewBackupRecordEngine(next), 0);
  ASSERT_EQ(CloseTablesEngine(), 0);

  const auto rows = rows_by_key();
  ASSERT_EQ(rows.size(), 3u);  // with the format row
  const dbf_row& r = rows.at("5f3a9c01");
  const std::map<std::string, std::string> expected = {
      {"SCRIPT", ""},  // " " as dbfread trims it
      {"SCRIPT_PTH", ""},
      {"BKP_DATE", date},
      {"BKP_TYPE", "D"},
      {"ROT_SCH", "0"},
      {"IDX_TYPE", "XML"},
      {"BKPSET_PTH", "disk://D:\\Sets\\Documents.qk7"},
      {"IDX_PTH", ""},
      {"SEQ_NO", "0"},
      {"PREV_RECID", ""},
      {"NEXT_RECID", ""},
      {"PARTL_IND", "0"},
      {"LOG_PTH", std::string(240, 'l')},
      {"DEFSCR_IND", "1"},
      {"RMVMED_IND", "0"},
      {"MAX_SEQ_NO", "1"},
      {"STATUS_IND", "2"},
      {"ACTIVITY", "0"},
      {"COMP_NAME", std::string(240, 'c')},
      {"MAP_INFO", ""},
      {"MAP_IND", "0"},
      {"MEDSEQINFO", ""},
      {"MEDSEQ_IND", "0"},
      {"DESC", std::string(100, 'd')},
      {"ENCRYP_IND", "1"},
      {"BYTES", "12345678901234"},
      {"FILES", "99999999"},
      {"MED_TYPE", "4"},
      {"DR_IND", "1"},
  };
  testing::expect_columns(r, expected);
  EXPECT_EQ(rows.at("5f3a9d00")["SEQ_NO"], "3");
  EXPECT_EQ(rows.at("5f3a9d00")["PREV_RECID"], "5f3a9c01");
  EXPECT_EQ(rows.at("5f3a9d00")["ACTIVITY"], "1");
}

// REC_ID and BKP_DATE together identify a row. Either may repeat as long as the other differs.
TEST_F(JobRow, ASecondRowWithTheSameKeyAndDateIsRefused) {
  Backup b = backup_record("5f3a9c01", date);
  ASSERT_EQ(AddNewBackupRecordEngine(b), 0);
  // Changing another column does not make the row a new one. It also marks the later write, so the
  // rows can be told apart at the end.
  set_text(b.DESC, "second");
  EXPECT_EQ(AddNewBackupRecordEngine(b), code::duplicate_row);
  // Another date is another row of the same job.
  set_text(b.BKP_DATE, "20240131120001");
  EXPECT_EQ(AddNewBackupRecordEngine(b), 0);
  ASSERT_EQ(CloseTablesEngine(), 0);
  // Read as a list, since both rows share one REC_ID and rows_by_key would merge them. The format
  // row is at index 0, and the first written row still has its old DESC, so the refused write
  // changed nothing.
  const auto rows = read_with_dbfread(db_host() / "JobsTable.dbf").live();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1]["DESC"], "Weekly documents");
  EXPECT_EQ(rows[2]["DESC"], "second");
}

TEST_F(JobRow, WithoutTheEnginesTableTheWriteFailsAtTheLock) {
  ASSERT_EQ(CloseTablesEngine(), 0);
  // The record itself is valid, so the code can come only from the closed table and not from a
  // column test.
  Backup b = backup_record("5f3a9c01", date);
  EXPECT_EQ(AddNewBackupRecordEngine(b), code::lock_failed);
}

// Three kinds of row, told apart by ACTIVITY 0, 1 and 2, are written by the engine and read by
// ReadJobRow, which fills some regions of the record differently for each.
TEST_F(JobRow, TheDesktopReadsARowBack) {
  Backup backup = backup_record("5f3a9c01", date);
  set_text(backup.IDX_PTH, "0a1b2c");
  backup.ENCRYP_IND = 1;
  Backup restore = backup_record("5f3a9d00", "20240202000000");
  restore.ACTIVITY = 1;
  set_text(restore.BKPSET_PTH, "disk://D:\\Sets\\job.qk7");
  Backup import = backup_record("5f3a9e00", "20240203000000");
  import.ACTIVITY = 2;
  set_text(import.BKPSET_PTH, "tape://LABEL");
  set_text(import.SCRIPT, "Imported");
  for (Backup* b : {&backup, &restore, &import}) ASSERT_EQ(AddNewBackupRecordEngine(*b), 0);
  // The engine's tables have not been closed, so the desktop opens the same files beside them.
  ASSERT_EQ(OpenTablesUI((db_ + "\\").c_str()), 0);

  // The query leaves the desktop's table on the row it found, and ReadJobRow then reads that
  // current row. The query therefore has to run first, and on the same table.
  const auto read = [&](const char* key) {
    table_query query;
    Backup out{};
    // Marks two regions before the read, so the checks can tell a region that was left alone from
    // one that was filled with an empty text.
    set_text(out.SCRIPT_PTH, "kept");
    set_text(out.IDX_PTH, "kept");
    EXPECT_EQ(query.start(state().jobs.desktop(), std::string("REC_ID = '") + key + "'"),
              code::row_found);
    ReadJobRow(state().jobs.desktop(), out);
    return out;
  };
  const Backup b = read("5f3a9c01");
  EXPECT_STREQ(b.REC_ID, "5f3a9c01");
  EXPECT_STREQ(b.SCRIPT, "Documents");
  EXPECT_STREQ(b.SCRIPT_PTH, "C:\\Quorkeeper\\Documents.qkp");
  EXPECT_STREQ(b.BKP_DATE, date);
  EXPECT_STREQ(b.BKP_TYPE, "D");
  EXPECT_STREQ(b.IDX_TYPE, "XML");
  // The IDX_PTH column comes back in VIEW_IDX_PTH, not in the field of its own name.
  EXPECT_STREQ(b.VIEW_IDX_PTH, "0a1b2c");
  EXPECT_STREQ(b.IDX_PTH, "kept");  // offset 777 is not written
  EXPECT_STREQ(b.LOG_PTH, "C:\\Quorkeeper\\logs\\5f3a9c01.txt");
  EXPECT_STREQ(b.COMP_NAME, "WORKSTATION");
  EXPECT_STREQ(b.DESC, "Weekly documents");
  EXPECT_EQ(b.ENCRYP_IND, 1);
  // This test never sets FILES or BYTES: 1200 and 5000000000 are what backup_record fills in. The
  // second is beyond 32 bits, so it also shows that the size is read whole.
  EXPECT_EQ(b.FILES, 1200);
  EXPECT_EQ(b.BYTES, 5000000000);
  EXPECT_EQ(b.MAX_SEQ_NO, 1);
  EXPECT_EQ(b.STATUS_IND, 1);
  EXPECT_EQ(b.MED_TYPE, 1);

  // A restore is named by its set file; its SCRIPT_PTH region is left as it was.
  const Backup r = read("5f3a9d00");
  // The name comes from "job.qk7" in BKPSET_PTH and replaces the SCRIPT text "Documents" that
  // backup_record gave the row.
  EXPECT_STREQ(r.SCRIPT, "job");
  EXPECT_STREQ(r.SCRIPT_PTH, "kept");
  EXPECT_EQ(r.ACTIVITY, 1);
  // A set path without "\" keeps the SCRIPT column.
  EXPECT_STREQ(read("5f3a9e00").SCRIPT, "Imported");
}

// The name runs from the last "\" to the first "." after it, so "job.qk7.old" gives "job". A path
// ending in "\" has an empty name yet still counts as named, while a path with just "/" does not.
TEST(SetName, IsTheSetFileWithoutItsExtension) {
  struct name_case {
    const char* path;
    bool named;
    const char* name;
  };
  const name_case cases[] = {
      {"disk://D:\\Sets\\job.qk7", true, "job"},
      {"disk://D:\\Sets\\job.qk7.old", true, "job"},
      {"disk://D:\\Sets\\job", true, "job"},
      {"disk://D:\\Sets\\", true, ""},
      {"tape://LABEL/job.qk7", false, ""},
  };
  for (const name_case& c : cases) {
    std::string_view name;
    EXPECT_EQ(set_name_of(c.path, name), c.named) << c.path;
    // Without a name only the return value is checked; the content of the view is then left open.
    if (c.named) {
      EXPECT_EQ(name, c.name) << c.path;
    }
  }
}

}  // namespace
}  // namespace qr::catalog
