// The three tables on disk: columns and record lengths as outside readers (python3-dbfread,
// python3-dbf) see them, the tags of their indexes, rows kept across a reopen, the temporary
// table's re-creation, and the owner-only per-user folder that keeps users apart.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "platform/xbase/codes.h"
#include "platform/xbase/compound_index.h"
#include "platform/xbase/table.h"
#include "selection/qrselection.h"
#include "selection/tests/selection_fixture.h"

namespace qr::selection::testing {
namespace {

// One line per column: name, type, length and decimals, in the order both tree tables begin with.
const char* const common_columns =
    "FILE_ID N 8 0\nFILE_NAME C 240 0\nFILE_PTH M 10 0\nPRV_FILEID N 8 0\nFILE_IND N 1 0\n"
    "CB_STATE N 1 0\nCHANGE_IND N 1 0\nDIRBKP_IND N 1 0\nCHK_ID_IND N 1 0\nCOMPL_IND N 1 0\n"
    "INIT_IND N 1 0\nDELETE_IND N 1 0\nEXCL_IND N 1 0\nINCL_IND N 1 0\nH_TREEITEM N 8 0\n"
    "I_LISTITEM N 8 0\n";

// The columns text is compared whole with what the reader script prints, so column order, the
// record line and line ends all count.
struct layout_case {
  const char* file;
  std::string columns;
  std::vector<std::pair<std::string, std::string>> tags;  // name, expression
};

std::vector<std::pair<std::string, std::string>> common_tags() {
  return {{"FILE_TAG", "FILE_ID"},     {"PRVID_TAG", "PRV_FILEID"}, {"CBST_TAG", "CB_STATE"},
          {"CHGIND_TAG", "CHANGE_IND"}, {"CHKID_TAG", "CHK_ID_IND"}, {"COMPL_TAG", "COMPL_IND"},
          {"INIT_TAG", "INIT_IND"},     {"DEL_TAG", "DELETE_IND"},   {"EXCL_TAG", "EXCL_IND"},
          {"INCL_TAG", "INCL_IND"},     {"IITEM_TAG", "I_LISTITEM"}, {"HASH_TAG", "HASH"}};
}

// A record's length is the sum of its column lengths plus one byte for the deletion flag. The
// common columns take 292; the backup tree adds 52, giving 345, and the restore tree adds 71,
// giving 364. A changed column therefore needs its record line changed too.
std::vector<layout_case> layouts() {
  auto backup_tags = common_tags();
  backup_tags.insert(backup_tags.end(), {{"F_FTYPE", "FILE_TYPE"}, {"F_F_IND", "FILE_IND"},
                                         {"F_HTREE", "H_TREEITEM"}, {"F_DES", "DESCEND(FILE_ID)"}});
  auto restore_tags = common_tags();
  restore_tags.insert(restore_tags.end(),
                      {{"R_FTYPE", "FILE_TYPE"}, {"R_F_IND", "FILE_IND"}, {"R_HTREE", "H_TREEITEM"},
                       {"R_DES", "DESCEND(FILE_ID)"}, {"R_ASC", "ASCEND(SEQ_NO)+ASCEND(OFFSET)"}});
  return {
      {"BackupTreeTable.dbf",
       std::string(common_columns) +
           "FILE_TYPE N 1 0\nHASH N 10 0\nAPPLY_IND N 1 0\nALIASHITEM N 8 0\nFIND_IITEM N 1 0\n"
           "BYTES N 14 0\nFILES N 8 0\nSUBITEMS N 8 0\nDR_IND N 1 0\nrecord 345\n",
       backup_tags},
      {"RestoreTreeTable.dbf",
       std::string(common_columns) +
           "SEQ_NO N 8 0\nOFFSET N 20 0\nFILE_TYPE N 1 0\nHASH N 10 0\nAPPLY_IND N 1 0\n"
           "FIND_IITEM N 1 0\nBYTES N 14 0\nFILES N 8 0\nSUBITEMS N 8 0\nrecord 364\n",
       restore_tags},
      {"RSTTEMP.DBF", "HASH N 10 0\nFILE_PTH M 10 0\nH_TREEITEM N 8 0\nrecord 29\n",
       {{"RSTTMP_TAG", "HASH"}}},
  };
}

class tables_test : public selection_test {};

TEST_F(tables_test, OutsideReadersSeeTheColumnsAndRowsOfEachTable) {
  ASSERT_EQ(add("C:", true), 1);
  ASSERT_EQ(add("C:", true, 1), 1);
  ASSERT_EQ(AddTempRecord("C:\\a", 7, 1), 1);
  CloseCheckboxTable();  // writes everything; deletes the tree tables afterwards
  ASSERT_EQ(OpenCheckboxTable(""), 0);
  ASSERT_EQ(add("C:", true), 1);
  ASSERT_EQ(add("C:", true, 1), 1);
  // The row count below must be one whether or not the earlier temporary row outlived the close.
  ASSERT_EQ(ClearTempTable(1), 1);
  ASSERT_EQ(AddTempRecord("C:\\a", 7, 1), 1);
  // The tables are still open here, so the outside readers also show that added rows reach the
  // files without a close.
  for (const layout_case& c : layouts()) {
    for (const char* reader : {"dbfread", "dbf"}) {
      SCOPED_TRACE(std::string(c.file) + " " + reader);
      std::string out;
      ASSERT_TRUE(run_python({QR_SELECTION_TEST_SCRIPTS "/table_layout.py", reader,
                              (state_folder() / c.file).string()},
                             out))
          << out;
      EXPECT_EQ(out, c.columns + "rows 1\n");
    }
  }
}

// The empty tables made by SetUp are enough, since tags exist before any row does. They are opened
// a second time here, next to the module's own handles.
TEST_F(tables_test, EachIndexHoldsTheTagsOfItsTable) {
  for (const layout_case& c : layouts()) {
    SCOPED_TRACE(c.file);
    xbase::table t;
    xbase::compound_index index;
    ASSERT_EQ(t.open(state_folder() / c.file), xbase::code::success);
    ASSERT_EQ(index.open(t, {}), xbase::code::success);
    // The index keeps its tags in name order.
    std::map<std::string, std::string> expected(c.tags.begin(), c.tags.end()), found;
    for (int i = 0; i < index.tag_count(); ++i) {
      found[index.tag_name(i)] = index.tag_expression(i);
      // Only the file id has to be unique. The other tags, the temporary table's hash among them,
      // must accept equal keys.
      EXPECT_EQ(index.tag_unique(i), index.tag_name(i) == "FILE_TAG") << index.tag_name(i);
    }
    EXPECT_EQ(found, expected);
  }
}

// The tables are opened again without a close in between, because CloseCheckboxTable would delete
// the tree tables and their rows with them.
TEST_F(tables_test, ReopeningKeepsTheRows) {
  ASSERT_EQ(add("C:", true, 0, 11), 1);
  ASSERT_EQ(add("C:\\dir", true, 0, 12), 1);
  ASSERT_EQ(OpenCheckboxTable(""), 0);
  EXPECT_EQ(GetFileID("C:\\dir", 0), 2);
  uint32_t handle = 0;
  EXPECT_EQ(GetHTreeItem2("c:\\DIR", handle, 0), 1);
  EXPECT_EQ(handle, 12u);
}

// C: and C:\dir take ids 1 and 2. After the clearing D: must get 1, not 3, so numbering follows
// the table's contents and not a counter that outlives them.
TEST_F(tables_test, ClearingEmptiesATreeAndIdsStartAgainAtOne) {
  ASSERT_EQ(add("C:", true), 1);
  ASSERT_EQ(add("C:\\dir", true), 1);
  ASSERT_EQ(ClearTable(0), 1);
  EXPECT_EQ(GetFileID("C:", 0), 0);
  ASSERT_EQ(add("D:", true), 1);
  EXPECT_EQ(GetFileID("D:", 0), 1);
}

// Adding a path twice returns 1 both times but keeps the first handle, 5. ClearTempTable must then
// work in both situations: with its files gone, where it has to create them anew, and with them
// present.
TEST_F(tables_test, TheTemporaryTableIsRecreatedWithItsFilesMissing) {
  ASSERT_EQ(AddTempRecord("C:\\a", 5, 1), 1);
  ASSERT_EQ(AddTempRecord("C:\\a", 6, 1), 1);  // kept as it was
  uint32_t handle = 0;
  ASSERT_EQ(GetHTreeItem("c:\\A", handle, 1), 1);
  EXPECT_EQ(handle, 5u);
  for (const char* f : {"RSTTEMP.DBF", "RSTTEMP.CDX", "RSTTEMP.FPT"})
    std::filesystem::remove(state_folder() / f);
  ASSERT_EQ(ClearTempTable(1), 1);
  EXPECT_EQ(GetHTreeItem("C:\\a", handle, 1), 0);
  // Checked by name, because on Linux a removed file that is still open stays usable and would
  // hide a table that was never created again.
  EXPECT_TRUE(std::filesystem::exists(state_folder() / "RSTTEMP.DBF"));
  ASSERT_EQ(ClearTempTable(1), 1);
  ASSERT_EQ(AddTempRecord("C:\\b", 9, 1), 1);
  ASSERT_EQ(GetHTreeItem("C:\\b", handle, 1), 1);
  EXPECT_EQ(handle, 9u);
}

// The mode is set at every open, not just when the folder is created, so loosened permissions do
// not last.
TEST_F(tables_test, TheStateFolderIsTheOwnersAlone) {
  struct stat st {};
  ASSERT_EQ(::stat(state_folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  // Opened up by someone: closed again at the next open.
  ::chmod(state_folder().c_str(), 0777);
  ASSERT_EQ(OpenCheckboxTable(""), 0);
  ASSERT_EQ(::stat(state_folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A forked child becomes another user and works in its own state folder, then tries root's. Each
// failed check sets its own bit in the exit status, so 5 would mean that the open (1) and the adds
// (4) failed.
TEST_F(tables_test, TwoUsersKeepSeparateSelections) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  constexpr uid_t nobody = 65534;
  ASSERT_EQ(add("C:", true), 1);
  int checked = 2;
  ASSERT_EQ(AddFilesRecord("C:\\root-only", 1, 0, 0, -1, checked, 0, 0, 0, 0, 0, 0, 0), 1);
  // The child needs a folder it owns, and it must be able to pass through the work folder, which
  // mkdtemp made accessible to its owner alone.
  const std::filesystem::path other = work() / "other-state";
  std::filesystem::create_directories(other);
  ::chown(other.c_str(), nobody, nobody);
  ::chmod(work().c_str(), 0755);
  // The other user: its own folder works and holds none of root's rows; root's folder is
  // refused.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int result = 0;
    // The group goes first: once the user id is given up, the process no longer has the right to
    // change its group.
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(10);
    ::setenv("XDG_STATE_HOME", other.c_str(), 1);
    if (OpenCheckboxTable("") != 0) result |= 1;
    if (GetFileID("C:\\root-only", 0) != 0) result |= 2;
    if (add("C:", true) != 1 || add("C:\\nobody-only", true) != 1) result |= 4;
    CloseCheckboxTable();
    ::setenv("XDG_STATE_HOME", (work() / "state").c_str(), 1);
    // Root's folder must be refused with -260 and not opened, even though the path is known. The
    // child then leaves through _exit, so it never runs the fixture's TearDown, which belongs to
    // the parent.
    if (OpenCheckboxTable("") != -260) result |= 8;
    ::_exit(result);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The parent's tables have stayed open throughout: they must show nothing of the child's rows
  // and still hold their own.
  EXPECT_EQ(GetFileID("C:\\nobody-only", 0), 0);
  EXPECT_NE(GetFileID("C:\\root-only", 0), 0);
  struct stat st {};
  ASSERT_EQ(::stat((other / "quorkeeper").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, nobody);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace qr::selection::testing
