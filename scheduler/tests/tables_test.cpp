// Opening the schedule tables: files created with their exact columns, tables of another
// structure refused, reopening leaving the files as they were.

#include <gtest/gtest.h>

#include <algorithm>

#include "catalog/table_definitions.h"
#include "platform/registry/tests/temp_folder.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/indexed_table.h"
#include "scheduler/qrplanner.h"
#include "scheduler/tests/planner_fixture.h"

namespace qr::planner {
namespace {

using catalog::testing::dbf_column;
using catalog::testing::read_with_dbfread;

// These tests drive OpenSchTable and CloseSchTable against real files in the fixture's database
// folder. The first reads the freshly created tables with a separate DBF reader, the others
// compare file bytes or return codes. Any test that snapshots, removes or replaces files closes
// the tables first, and make_table_without does so itself. The refusal test then needs the altered
// files gone before the tables can open again.
class Tables : public testing::PlannerTest {
 protected:
  // Replaces a table with one that lacks `column` (and the tags naming it).
  void make_table_without(const catalog::table_definition& base, const std::string& column) {
    ASSERT_EQ(CloseSchTable(), 1);
    // One list serves both tables: std::filesystem::remove just returns false for a file that does
    // not exist, so a table without a memo file passes too.
    for (const char* ext : {".DBF", ".CDX", ".FPT"}) {
      std::filesystem::path p = db_host() / base.file;
      std::filesystem::remove(p.replace_extension(ext));
    }
    catalog::table_definition def = base;
    std::erase_if(def.fields, [&](const xbase::field_def& f) { return f.name == column; });
    // A tag whose expression names the dropped column has nothing to index, so it goes too. The
    // match is by substring.
    std::erase_if(def.tags, [&](const xbase::tag_def& t) {
      return t.expression.find(column) != std::string::npos;
    });
    xbase::indexed_table t;
    ASSERT_EQ(t.create(db_host() / def.file, def.fields, def.tags), xbase::code::success);
  }
};

TEST_F(Tables, CreatedWithTheExactColumns) {
  // Vector equality also fixes the column order. SCRIPT_PTH is a memo: 10 is the width of its
  // reference in the record, while the text lives in SCHEDULE.FPT.
  const std::vector<dbf_column> schedule = {
      {"SCH_ID", 'N', 8},     {"REC_ID", 'C', 8},      {"REC_TYPE", 'N', 1},
      {"SCH_NAME", 'C', 240}, {"LST_RUN", 'C', 16},    {"NXT_RUN", 'C', 16},
      {"STATUS", 'N', 2},     {"NUM_DAYS", 'N', 8},    {"SUN_IND", 'N', 1},
      {"MON_IND", 'N', 1},    {"TUES_IND", 'N', 1},    {"WED_IND", 'N', 1},
      {"THURS_IND", 'N', 1},  {"FRI_IND", 'N', 1},     {"SAT_IND", 'N', 1},
      {"NUM_WKS", 'N', 8},    {"NUM_HRS", 'N', 8},     {"NUM_MONS", 'N', 8},
      {"DAY_OF_MON", 'N', 2}, {"SCRIPT_PTH", 'M', 10}, {"DELETE_IND", 'N', 1},
      {"LST_STATUS", 'N', 1}, {"SAVE_RUNTM", 'C', 16}, {"SORT", 'N', 8},
      {"RUNNOW_IND", 'N', 1}, {"OVRWRT_IND", 'N', 1},  {"QVIGIL_IND", 'N', 1}};
  const std::vector<dbf_column> log = {{"REC_TYPE", 'N', 1},
                                       {"SCH_NAME", 'C', 240},
                                       {"LST_RUN", 'C', 16},
                                       {"LST_STATUS", 'N', 1},
                                       {"REC_ID", 'C', 8}};
  const auto schedule_read = read_with_dbfread(schedule_file());
  ASSERT_TRUE(schedule_read.read);
  EXPECT_EQ(schedule_read.columns, schedule);
  EXPECT_TRUE(schedule_read.rows.empty());
  const auto log_read = read_with_dbfread(log_file());
  ASSERT_TRUE(log_read.read);
  EXPECT_EQ(log_read.columns, log);
  EXPECT_TRUE(std::filesystem::exists(db_host() / "SCHEDULE.CDX"));
  EXPECT_TRUE(std::filesystem::exists(db_host() / "SCHEDULE.FPT"));
  EXPECT_TRUE(std::filesystem::exists(db_host() / "SCHLOGS.CDX"));
}

TEST_F(Tables, ReopeningLeavesTheFilesUnchanged) {
  // Closed first, so the snapshot is taken of files at rest.
  ASSERT_EQ(CloseSchTable(), 1);
  std::vector<std::string> before;
  const std::vector<std::string> files = {"SCHEDULE.DBF", "SCHEDULE.CDX", "SCHEDULE.FPT",
                                          "SCHLOGS.DBF", "SCHLOGS.CDX"};
  for (const std::string& f : files) before.push_back(qr::testing::read_file(db_host() / f));
  ASSERT_EQ(OpenSchTable(db_.c_str()), 0);
  // Opening tables that are already open must also return 0, and the single close below must then
  // be enough.
  ASSERT_EQ(OpenSchTable(db_.c_str()), 0);
  ASSERT_EQ(CloseSchTable(), 1);
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(qr::testing::read_file(db_host() / files[i]), before[i]) << files[i];
}

TEST_F(Tables, TableWithoutAColumnIsRefused) {
  struct {
    const catalog::table_definition* def;
    const char* column;
  } const cases[] = {{&catalog::schedule_table(), "QVIGIL_IND"},
                     {&catalog::schedule_table(), "NXT_RUN"},
                     {&catalog::schedule_log_table(), "REC_ID"}};
  for (const auto& c : cases) {
    // An ASSERT inside the helper only returns from the helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(make_table_without(*c.def, c.column));
    EXPECT_EQ(OpenSchTable(db_.c_str()), -1440) << c.column;
    // The close must return 1 even after a refused open.
    ASSERT_EQ(CloseSchTable(), 1);
    for (const char* ext : {".DBF", ".CDX", ".FPT"}) {
      std::filesystem::path p = db_host() / c.def->file;
      std::filesystem::remove(p.replace_extension(ext));
    }
    // With the altered files gone the open succeeds again, and it leaves the tables open for the
    // next case's helper to close.
    EXPECT_EQ(OpenSchTable(db_.c_str()), 0) << c.column;
  }
}

// The code differs from the -1440 of a wrong structure, so a caller can tell a bad folder from a
// bad table.
TEST_F(Tables, FolderThatCannotBeMappedIsRefused) {
  EXPECT_EQ(OpenSchTable(""), -260);
  EXPECT_EQ(OpenSchTable("Q:\\nowhere"), -260);
}

}  // namespace
}  // namespace qr::planner
