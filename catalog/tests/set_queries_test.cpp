// The desktop program's queries, deletes and changes of backup sets: listings that cycle,
// look-ups of hostile paths, removals that leave exactly what they should (checked by
// python3-dbfread) and never follow a link out of the database folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/job_tables.h"
#include "catalog/qrcatalog.h"
#include "catalog/table_definitions.h"
#include "catalog/tests/catalog_fixture.h"
#include "platform/xbase/codes.h"

namespace qr::catalog {
namespace {

using testing::backup_record;
using testing::dbf_row;
using testing::key_of;
using testing::read_with_dbfread;
using testing::set_text;

// Runs the desktop program's listing, look-up, removal and column-change calls against real
// tables, and checks both their return codes and what is left on disk. Sets described by this
// struct are recorded through the engine, whose tables are then closed before the desktop opens
// the same folder. A query call chooses the rows that later fetch, delete and modify calls work
// on, so it has to come first. The outcome is mostly read back from the table files by a separate
// reader, in which rows marked deleted still appear until a pack drops them.
struct set_row {
  std::string key;
  std::string date;
  // Tests fill these members by position and leave off the tail, so a new member belongs at the
  // end, with a default that describes an ordinary set.
  int activity = 0;
  std::string script_path = "C:\\Quorkeeper\\Documents.qkp";
  std::string set_path = "disk://D:\\Sets\\Documents.qk7";
  std::string log_path = "C:\\Quorkeeper\\logs\\x.txt";
};

// The database folder goes by two names here: db_ is what the catalog calls are given, and
// db_host() is the path used to reach the same files directly.
class DesktopSets : public testing::CatalogTest {
 protected:
  // Records the sets through the engine, then opens the desktop's tables.
  void record(const std::vector<set_row>& rows) {
    // A fatal assertion in a helper only returns from that helper. This wrapper, also used around
    // record() itself, makes the failure stop the caller as well.
    ASSERT_NO_FATAL_FAILURE(open_engine("5f3a0000", true));
    for (const set_row& r : rows) {
      Backup b = backup_record(r.key, r.date);
      b.ACTIVITY = r.activity;
      set_text(b.SCRIPT_PTH, r.script_path);
      set_text(b.BKPSET_PTH, r.set_path);
      set_text(b.LOG_PTH, r.log_path);
      ASSERT_EQ(AddNewBackupRecordEngine(b), 0) << r.key;
    }
    ASSERT_EQ(CloseTablesEngine(), 0);
    ASSERT_EQ(OpenTablesUI((db_ + "\\").c_str()), 0);
  }
  // A job folder holding its two tables (stand-ins).
  void job_folder(const std::string& key) {
    std::filesystem::create_directories(db_host() / key);
    std::ofstream(db_host() / key / "BKPFILES.DBF") << "x";
    std::ofstream(db_host() / key / "FileVersions.dbf") << "x";
  }
  // Collects keys until a fetch returns anything but 1. An error ends the list just as the end of
  // the rows does, so tests that care check the code separately.
  std::vector<std::string> listed() {
    std::vector<std::string> keys;
    Backup b{};
    for (int rc; (rc = GetQueryResultsBackupUI(b)) == 1;) keys.emplace_back(b.REC_ID);
    return keys;
  }
  std::vector<dbf_row> jobs_rows() const {
    return read_with_dbfread(db_host() / "JobsTable.dbf").rows;
  }
  // The live rows' keys.
  std::set<std::string> live_keys() const {
    // A set drops order and repeats, so two live rows with one key look like one.
    std::set<std::string> keys;
    for (const dbf_row& r : read_with_dbfread(db_host() / "JobsTable.dbf").live())
      keys.insert(r["REC_ID"]);
    return keys;
  }
};

TEST_F(DesktopSets, TheBackupSetListingStartsAgainAfterItsEnd) {
  // The sets are recorded oldest first, so a newest-first listing can only come from the sort
  // expression.
  ASSERT_NO_FATAL_FAILURE(
      record({{key_of(1), "20240101000000"},
              {key_of(2), "20240102000000"},
              {key_of(3), "20240103000000", 2, "", "disk://E:\\sets\\Monday.qk7"}}));
  int count = 0;
  EXPECT_EQ(GetNoRecordsBackupTableUI(count), 0);
  EXPECT_EQ(count, 4);  // with the format row
  // In this expression language # means "not equal"; the last test leaves out the format row,
  // whose key is 'version'.
  ASSERT_EQ(QueryBackupTableUI(".NOT.DELETED().AND.ACTIVITY < 3.AND.REC_ID # 'version'",
                               "DESCEND(BKP_DATE)"),
            0);
  Backup b{};
  // A stale value is put in first, so that the name read back must have been written by the fetch.
  set_text(b.SCRIPT, "kept");
  ASSERT_EQ(GetQueryResultsBackupUI(b), 1);
  EXPECT_STREQ(b.REC_ID, key_of(3).c_str());
  EXPECT_STREQ(b.SCRIPT, "Monday");  // an import is named by its set file
  // Set 3 was already fetched, so this pass gives 2 and 1 and then meets the end. That end rewinds
  // the listing, and the next pass gives all three without a new query.
  EXPECT_EQ(listed(), (std::vector<std::string>{key_of(2), key_of(1)}));
  EXPECT_EQ(listed(), (std::vector<std::string>{key_of(3), key_of(2), key_of(1)}));

  // An empty selection keeps answering 0 and does not cycle. A filter that cannot be parsed is
  // told apart from it: the next fetch gives first_move_failed.
  EXPECT_EQ(QueryBackupTableUI(".NOT.DELETED().AND.ACTIVITY = 7", ""), code::no_row);
  EXPECT_EQ(GetQueryResultsBackupUI(b), 0);
  EXPECT_EQ(GetQueryResultsBackupUI(b), 0);
  EXPECT_EQ(QueryBackupTableUI("ACTIVITY = = 1", ""), code::query_refused);
  EXPECT_EQ(GetQueryResultsBackupUI(b), code::first_move_failed);
}

TEST_F(DesktopSets, DistinctScriptsAndLogs) {
  ASSERT_NO_FATAL_FAILURE(record({{key_of(1), "20240101000000", 0, "C:\\A.qkp"},
                                  {key_of(2), "20240104000000", 0, "C:\\A.qkp", "disk://x", ""},
                                  {key_of(3), "20240102000000", 0, "C:\\B.qkp"},
                                  {key_of(4), "20240103000000", 0, "C:\\C.qkp"},
                                  {key_of(5), "20240105000000", 0, ""}}));
  // The second round shows that a repeated query starts afresh and does not add to the first one's
  // list.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(QueryScripts(), 0);
    int count = 0;
    EXPECT_EQ(GetNoRecordsScriptQuery(count), 0);
    // Five sets give three scripts: A.qkp is used twice and counts once, and the empty path of set
    // 5 is left out.
    EXPECT_EQ(count, 3);
    char script[241], path[241], key[9];
    int type = -1;
    std::vector<std::string> paths;
    while (GetQueryResultsScripts(script, path, type, key) == 1) paths.emplace_back(path);
    EXPECT_EQ(paths, (std::vector<std::string>{"C:\\A.qkp", "C:\\B.qkp", "C:\\C.qkp"}));
  }

  ASSERT_EQ(QueryLogs(), 0);
  int count = 0;
  EXPECT_EQ(GetNoRecordsLogQuery(count), 0);
  // The four remaining sets share the same default log path, so logs are listed per job and not
  // merged by path. Set 5 appears although it has no script.
  EXPECT_EQ(count, 4);  // the job without a log is not listed
  char script[241], log[241], set[241], date[15];
  int activity = -1;
  std::vector<std::string> dates;
  while (GetQueryResultsLogs(script, log, set, date, activity) == 1) dates.emplace_back(date);
  EXPECT_EQ(dates, (std::vector<std::string>{"20240105000000", "20240103000000", "20240102000000",
                                             "20240101000000"}));
}

TEST_F(DesktopSets, PathsWithQuotesAreFoundAndHostileValuesSelectNothing) {
  // A text literal in a filter can stand in either kind of quote, so each path contains one kind
  // and has to be found as it is.
  const std::string apostrophe = "disk://D:\\Bob's sets\\a.qk7";
  const std::string quote = "disk://D:\\\"quoted\"\\b.qk7";
  ASSERT_NO_FATAL_FAILURE(record({{key_of(1), "20240101000000", 0, "C:\\A.qkp", apostrophe},
                                  {key_of(2), "20240102000000", 0, "C:\\B.qkp", quote},
                                  {key_of(3), "20240103000000"}}));
  for (const std::string& path : {apostrophe, quote}) {
    Backup b{};
    // FIND_BY selects the member that holds the search value: 1 takes BKPSET_PTH, 0 takes REC_ID.
    // The row found then fills the record.
    b.FIND_BY = 1;
    set_text(b.BKPSET_PTH, path);
    EXPECT_EQ(GetBackupSetUI(b), 1) << path;
    EXPECT_EQ(b.BKPSET_PTH, path);
    ASSERT_EQ(QueryBackupTableByUI("BKPSET_PTH", path.c_str(), ""), 0) << path;
    EXPECT_EQ(listed().size(), 1u) << path;
  }
  Backup b{};
  b.FIND_BY = 0;
  set_text(b.REC_ID, key_of(2));
  EXPECT_EQ(GetBackupSetUI(b), 1);
  EXPECT_EQ(b.BKPSET_PTH, quote);
  // Another FIND_BY finds nothing (it used to take the table's first row, special or deleted).
  b = Backup{};
  b.FIND_BY = 2;
  EXPECT_EQ(GetBackupSetUI(b), 0);
  EXPECT_STREQ(b.REC_ID, "");

  // Values that would end their literal and add a test of their own select nothing.
  for (const char* hostile : {"x\".OR.\"a\" = \"a", "x'.OR.'a' = 'a", "x\"'.OR.REC_ID # '"}) {
    // Pasted between double quotes, the first value would read BKPSET_PTH = "x".OR."a" = "a",
    // which is true for every row. The second does the same for single quotes, and the third
    // contains both kinds, so neither quote can simply enclose it.
    const int rc = QueryBackupTableByUI("BKPSET_PTH", hostile, "");
    EXPECT_TRUE(rc == code::no_row || rc == code::query_refused) << hostile;
    EXPECT_TRUE(listed().empty()) << hostile;
    // The query is run again so that the delete works on a fresh selection; it must find nothing
    // to remove.
    ASSERT_EQ(QueryBackupTableByUI("BKPSET_PTH", hostile, ""), rc);
    EXPECT_EQ(DeleteBackupUI(), 0);
    b = Backup{};
    b.FIND_BY = 1;
    set_text(b.BKPSET_PTH, hostile);
    EXPECT_EQ(GetBackupSetUI(b), 0) << hostile;
  }
  // DESC is a real column, but not one this query accepts.
  EXPECT_EQ(QueryBackupTableByUI("DESC", "x", ""), code::query_refused);
  ASSERT_EQ(CloseTablesUI(), 0);
  // Reads the file itself: the deletes in the loop above must not have marked a single row.
  for (const dbf_row& r : jobs_rows()) EXPECT_FALSE(r.deleted) << r["REC_ID"];
}

TEST_F(DesktopSets, SingleColumnsAndWhetherBackupsExist) {
  // With no sets to record, the table still holds its format row.
  ASSERT_NO_FATAL_FAILURE(record({}));
  EXPECT_FALSE(DoBackupsExist());  // the format row is no backup
  int type = -1;
  EXPECT_EQ(GetMediaType(key_of(1).c_str(), type), 0);
  // Closed because record() opens the engine's tables and then the desktop's once more.
  ASSERT_EQ(CloseTablesUI(), 0);
  ASSERT_NO_FATAL_FAILURE(record({{key_of(1), "20240101000000"}}));
  EXPECT_TRUE(DoBackupsExist());
  EXPECT_EQ(GetMediaType(key_of(1).c_str(), type), 1);
  EXPECT_EQ(type, 1);
  // The sevens show that a look-up that finds nothing leaves the caller's values alone.
  uint64_t bytes = 7, files = 7;
  EXPECT_EQ(GetTotalFileSizeAndCount(key_of(2).c_str(), bytes, files), 0);
  EXPECT_EQ(bytes, 7u);
  // A failed result does not mean that nothing changed: the row is marked even though the folder
  // step fails, as the next line confirms.
  ASSERT_EQ(DeleteRecIDUI(key_of(1).c_str()), code::failed);  // no folder; the row goes
  EXPECT_FALSE(DoBackupsExist());
  // The totals of a removed set stay known; 5 GB is whole.
  EXPECT_EQ(GetTotalFileSizeAndCount(key_of(1).c_str(), bytes, files), 1);
  // The value is above 4,294,967,296, so a total cut to 32 bits would come out as 705,032,704.
  EXPECT_EQ(bytes, 5000000000u);
  EXPECT_EQ(files, 1200u);
}

// A schedule-log row of a job, as the scheduler writes it.
void schedule_log_row(catalog_table& logs, const std::string& key) {
  ASSERT_EQ(logs.data().append_start(), xbase::code::success);
  ASSERT_EQ(logs.set_text(schedule_log::rec_id, key), xbase::code::success);
  ASSERT_EQ(logs.set_text(schedule_log::sch_name, "nightly"), xbase::code::success);
  ASSERT_EQ(logs.data().append(), xbase::code::success);
}

TEST_F(DesktopSets, RemovingASetMarksItsRowsAndLinksAndRemovesItsFolderLast) {
  const std::string key = key_of(1);
  ASSERT_NO_FATAL_FAILURE(record({{key, "20240101000000"}, {key_of(2), "20240102000000"}}));
  {
    // The inner scope ends this handle's life before the removal works on the same table.
    catalog_table logs;
    ASSERT_EQ(logs.open(db_host() / "SCHLOGS.DBF", schedule_log_table(), code::open_failed,
                        code::create_failed),
              code::success);
    // Two rows for the removed set and one for another: the removal has to mark every match, not
    // just the first, and spare the third.
    for (const std::string& k : {key, key, key_of(2)}) schedule_log_row(logs, k);
  }
  Media m{};
  m.VOL_ID = 17;
  set_text(m.FILE_PTH, "D:\\Sets");
  ASSERT_EQ(AddMediaRecordUI(m), 1);
  Medbkp l{};
  set_text(l.REC_ID, key);
  l.VOL_ID = 17;
  ASSERT_EQ(AddMedBkpRecord(l), 1);
  job_folder(key);

  EXPECT_EQ(DeleteRecIDUI(key.c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(db_host() / key));
  // Again: nothing left to change, and no folder.
  EXPECT_EQ(DeleteRecIDUI(key.c_str()), code::failed);
  // Special keys are no sets.
  EXPECT_EQ(DeleteRecIDUI("version"), code::failed);
  EXPECT_EQ(DeleteRecIDUI("del_info"), code::failed);
  ASSERT_EQ(CloseTablesUI(), 0);

  const auto jobs = jobs_rows();
  // The format row, the two sets and one del_info row that the removal added. The later failed
  // removals add no further row.
  ASSERT_EQ(jobs.size(), 4u);
  EXPECT_FALSE(jobs[0].deleted);  // the format row
  EXPECT_TRUE(jobs[1].deleted);
  EXPECT_FALSE(jobs[2].deleted);
  EXPECT_EQ(jobs[3]["REC_ID"], "del_info");
  EXPECT_EQ(jobs[3]["MED_TYPE"], "1");
  const auto logs = read_with_dbfread(db_host() / "SCHLOGS.DBF").rows;
  ASSERT_EQ(logs.size(), 4u);
  EXPECT_TRUE(logs[0].deleted && logs[1].deleted && !logs[2].deleted);
  EXPECT_EQ(logs[3]["REC_ID"], "del_info");
  // Still 1, although two log rows were marked.
  EXPECT_EQ(logs[3]["LST_STATUS"], "1");
  const auto links = read_with_dbfread(db_host() / "MEDBKP.DBF").rows;
  // A link is treated differently from a job or log row: it stays live in the table and is flagged
  // through DEL_IND.
  ASSERT_EQ(links.size(), 1u);
  EXPECT_FALSE(links[0].deleted);
  EXPECT_EQ(links[0]["DEL_IND"], "1");
}

TEST_F(DesktopSets, ARemovalNeverFollowsALinkOutOfTheDatabaseFolder) {
  ASSERT_NO_FATAL_FAILURE(record({{key_of(1), "20240101000000"}, {key_of(2), "20240102000000"}}));
  // A sibling of the database folder, so that only a followed link could lead a removal here.
  const std::filesystem::path outside = db_host().parent_path() / "someone_else";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "precious.txt") << "keep";
  // A link in place of a job folder.
  std::filesystem::create_directory_symlink(outside, db_host() / key_of(1));
  // The folder step refuses a link and leaves it in place. The row is marked all the same, which
  // is why the last check finds neither set alive.
  EXPECT_EQ(DeleteRecIDUI(key_of(1).c_str()), code::failed);
  EXPECT_TRUE(std::filesystem::exists(outside / "precious.txt"));
  EXPECT_TRUE(std::filesystem::is_symlink(db_host() / key_of(1)));
  // A link among a job folder's files: the link goes, its target stays.
  job_folder(key_of(2));
  std::filesystem::create_symlink(outside / "precious.txt", db_host() / key_of(2) / "link.dbf");
  EXPECT_EQ(DeleteRecIDUI(key_of(2).c_str()), 1);
  EXPECT_TRUE(std::filesystem::exists(outside / "precious.txt"));
  // The job folder's own files do go, so the surviving target is not just the result of a removal
  // that did nothing.
  EXPECT_FALSE(std::filesystem::exists(db_host() / key_of(2) / "BKPFILES.DBF"));
  EXPECT_EQ(live_keys(), (std::set<std::string>{"version", "del_info"}));
}

// A pack drops marked rows and moves the later ones up. With the format row first, set 2 is row 3
// and set 3 is row 4; once set 2 is packed away, set 3 is row 3. A removal that kept a row number
// from before the pack would therefore mark a neighbour.
TEST_F(DesktopSets, RemovalsLandOnTheirOwnRowsWhileAnotherProcessPacks) {
  std::vector<set_row> rows;
  for (int i = 1; i <= 400; ++i) rows.push_back({key_of(i), "20240101000000"});
  ASSERT_NO_FATAL_FAILURE(record(rows));
  const std::filesystem::path table = db_host() / "JobsTable.dbf";
  // Each removal is told down the pipe, and the other process packs once for each it hears
  // of, while this one goes on to the next removal. A packer that never paused would hold the
  // lock nearly all the time, and the removals would spend minutes waiting their turn.
  int removals[2];
  ASSERT_EQ(::pipe(removals), 0);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  // The child has to open its own table handles, since those it inherits belong to the parent. It
  // leaves through _exit so that the test framework's cleanup does not run a second time.
  if (child == 0) {
    // Packs with handles of its own until it is stopped.
    ::close(removals[1]);
    char heard[256];
    // Notices are one byte each, so a read can take several that have piled up, and they then
    // share one pack. The read returns 0 once the parent closes its end, which works only because
    // the child has closed its own copy of the write end.
    while (::read(removals[0], heard, sizeof heard) > 0) {
      catalog_table jobs;
      if (jobs.open(table, jobs_table(), code::open_failed, code::create_failed, false) ==
          code::success)
        pack_table(jobs, false);
    }
    ::_exit(0);
  }
  ::close(removals[0]);
  std::set<std::string> removed;
  for (int i = 2; i <= 400; i += 2) {
    // The result is not checked: these sets have no folders, so a failed code is expected even
    // when the row was marked.
    DeleteRecIDUI(key_of(i).c_str());
    removed.insert(key_of(i));
    ASSERT_EQ(::write(removals[1], "r", 1), 1);
  }
  ::close(removals[1]);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_EQ(removed.size(), 200u);
  ASSERT_EQ(CloseTablesUI(), 0);
  // The 200 odd keys must survive beside the special rows. A removal that hit a neighbour would
  // leave an odd key missing, and one that was lost would leave an even key over.
  std::set<std::string> expected{"version", "del_info"};
  for (int i = 1; i <= 400; i += 2) expected.insert(key_of(i));
  EXPECT_EQ(live_keys(), expected);
}

TEST_F(DesktopSets, RemovingTheListedSetsLeavesTheSpecialRows) {
  ASSERT_NO_FATAL_FAILURE(
      record({{key_of(1), "20240101000000"},
              {key_of(2), "20240102000000", 0, "", "disk://D:\\Backups\\Mon.qk7"}}));
  Media m{};
  m.VOL_ID = 40;
  set_text(m.FILE_PTH, "d:\\backups");
  ASSERT_EQ(AddMediaRecordUI(m), 1);
  // A filter that takes every row, special ones too.
  ASSERT_EQ(QueryBackupTableUI("REC_ID # ' '", "BKP_DATE"), 0);
  char key[9] = "";
  int type = -1, activity = -1;
  // Starts at 9 so that the 40 below must come from the call.
  uint32_t volume = 9;
  int64_t files = 0, bytes = 0;
  // Both sets are removed, but the outputs describe only set 2, the later in BKP_DATE order. The
  // filter lets the special rows through, so it is the call itself that has to spare them.
  EXPECT_EQ(DeleteBackupSetPathUI(key, type, activity, volume, files, bytes), 0);
  EXPECT_STREQ(key, key_of(2).c_str());
  EXPECT_EQ(volume, 40u);
  EXPECT_EQ(bytes, 5000000000);
  EXPECT_EQ(live_keys(), (std::set<std::string>{"version", "del_info"}));
}

TEST_F(DesktopSets, ChangingAColumnChecksFirstAndAlwaysUnlocks) {
  ASSERT_NO_FATAL_FAILURE(record({{key_of(1), "20240101000000"}, {key_of(2), "20240102000000"}}));
  struct change_case {
    const char* column;
    std::string value;
    int result;
  };
  // Each entry breaks one rule. Column names must match in case; a key also names a folder, so
  // "..\x" is refused; the first date has the right 14 characters but ends in a blank. For
  // SCRIPT_PTH, 243 characters leave no room for a terminator in the 243-byte member, 241 fit
  // there but not in the column, and 240, used below, is accepted.
  const change_case refused[] = {
      {"DESC", "x", code::column_not_allowed},
      {"rec_id", "5f3a0009", code::column_not_allowed},
      {"REC_ID", "123456789", code::rec_id_too_long},
      {"REC_ID", "", code::rec_id_empty},
      {"REC_ID", "del_info", code::bad_job_key},
      {"REC_ID", "..\\x", code::bad_job_key},
      {"BKP_DATE", "2024010100000 ", code::bkp_date_not_digits},
      {"BKP_DATE", "202401010000001", code::bkp_date_too_long},
      {"BKP_DATE", "", code::bkp_date_empty},
      {"SCRIPT", "", code::script_empty},
      {"SCRIPT_PTH", std::string(243, 'p'), code::value_too_long},
      {"SCRIPT_PTH", std::string(241, 'p'), code::value_too_wide},
  };
  for (const change_case& c : refused) {
    // A fresh selection with rows in it, so that a refusal can only come from the column or the
    // value.
    ASSERT_EQ(QueryBackupTableUI("REC_ID # ' '", ""), 0);
    EXPECT_EQ(ModifyBackupUI(c.column, c.value.c_str()), c.result) << c.column << " " << c.value;
  }
  ASSERT_EQ(QueryBackupTableUI("REC_ID # ' '", ""), 0);  // the special rows too
  EXPECT_EQ(ModifyBackupUI("SCRIPT_PTH", std::string(240, 'p').c_str()), 0);
  ASSERT_EQ(QueryBackupTableUI(".NOT.DELETED().AND.REC_ID = 'nothing'", ""), code::no_row);
  // Changing an empty selection is no error and writes nothing, so SCRIPT still reads "Documents"
  // at the end.
  EXPECT_EQ(ModifyBackupUI("SCRIPT", "none"), 0);
  // Checked after refused, successful and empty changes alike, so a lock left behind by one of
  // them would show. Three is the format row and two sets.
  EXPECT_EQ(testing::rows_if_unlocked(db_host() / "JobsTable.dbf"), 3);
  ASSERT_EQ(CloseTablesUI(), 0);
  const auto rows = jobs_rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["SCRIPT_PTH"], "");  // the format row is left as it was
  EXPECT_EQ(rows[1]["SCRIPT_PTH"], std::string(240, 'p'));
  EXPECT_EQ(rows[2]["SCRIPT_PTH"], std::string(240, 'p'));
  EXPECT_EQ(rows[2]["SCRIPT"], "Documents");
}

}  // namespace
}  // namespace qr::catalog
