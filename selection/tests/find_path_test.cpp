// Finding a row by its path among the rows of its hash: with the rows a hold of the lock has
// added or read given in memory (hold_rows), every lookup finds what reading each row from
// the table finds, for paths that share a hash, case variants, special types and deleted rows.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/xbase/codes.h"
#include "selection/hold_rows.h"
#include "selection/path_rules.h"
#include "selection/qrselection.h"
#include "selection/selection_codes.h"
#include "selection/selection_state.h"
#include "selection/tests/selection_fixture.h"
#include "selection/tree_definitions.h"

namespace qr::selection::testing {
namespace {

// Paths of one hash (the path hash keeps only the last seven characters or so whole).
const char* const same_hash[] = {"C:\\bench\\folder0\\file67.dat", "C:\\bench\\folder1\\file97.dat",
                                 "C:\\bench\\folder2\\file87.dat", "C:\\bench\\folder3\\file37.dat"};

class find_path_test : public selection_test {
 protected:
  // The rows of the table by path (the first of each), as it stands.
  static std::map<std::string, uint32_t> rows_by_path() {
    auto guard = export_lock();
    tree_table& t = state().backup;
    std::map<std::string, uint32_t> out;
    uint32_t count = 0;
    EXPECT_EQ(t.data().record_count(count), xbase::code::success);
    for (uint32_t r = 1; r <= count; ++r) {
      EXPECT_EQ(t.go(r), xbase::code::success);
      if (!t.data().deleted()) out.emplace(t.text(file_pth), r);
    }
    return out;
  }
  static void delete_row(uint32_t recno) {
    auto guard = export_lock();
    tree_table& t = state().backup;
    write_lock lock(t);
    ASSERT_TRUE(lock.held());
    ASSERT_EQ(t.go(recno), xbase::code::success);
    ASSERT_EQ(t.data().delete_row(), xbase::code::success);
    ASSERT_EQ(t.data().flush(), xbase::code::success);
  }
};

TEST_F(find_path_test, RowsKeptInMemoryAreFoundAsTheTableHasThem) {
  for (const char* p : same_hash) ASSERT_EQ(path_hash(p), path_hash(same_hash[0])) << p;
  int wanted = 1;
  ASSERT_EQ(
      AddFilesRecord("System State", 1, 0, 0, -1, wanted, 0, 0, 0, 0, kind::system_state, 0, 0), 1);
  for (const char* p : same_hash) ASSERT_EQ(add(p, false), 1) << p;
  // A case variant of the second, a row deleted, and the same path added again after it.
  ASSERT_EQ(add("C:\\bench\\FOLDER1\\FILE97.DAT", false), 1);
  std::map<std::string, uint32_t> rows = rows_by_path();
  delete_row(rows.at(same_hash[2]));
  ASSERT_EQ(add(same_hash[2], false), 1);
  rows = rows_by_path();

  struct lookup {
    std::string path;
    bool exact_only;
    int type;
    uint32_t expected;
  };
  const std::vector<lookup> lookups = {
      {same_hash[0], true, -1, rows.at(same_hash[0])},
      {same_hash[1], true, -1, rows.at(same_hash[1])},
      {"C:\\bench\\FOLDER1\\FILE97.DAT", true, -1, rows.at("C:\\bench\\FOLDER1\\FILE97.DAT")},
      {"c:\\bench\\folder1\\FILE97.dat", false, -1, rows.at(same_hash[1])},  // first in order
      {"c:\\bench\\folder1\\FILE97.dat", true, -1, 0},
      {same_hash[2], true, -1, rows.at(same_hash[2])},  // the live row, not the deleted one
      {same_hash[3], false, 0, rows.at(same_hash[3])},
      {same_hash[3], false, kind::system_state, 0},
      {"system state", false, kind::system_state, rows.at("System State")},
      {"C:\\bench\\folder4\\file27.dat", false, -1, 0},  // the same hash, no row
  };
  auto guard = export_lock();
  tree_table& t = state().backup;
  // Known rows as a hold has them: the last one added, and others learnt as they are read.
  hold_rows known;
  known.added(rows.at(same_hash[2]), same_hash[2], 0);
  for (int pass = 0; pass < 2; ++pass) {
    for (const lookup& l : lookups) {
      SCOPED_TRACE(l.path + (l.exact_only ? " exact" : "") + " type " + std::to_string(l.type) +
                   " pass " + std::to_string(pass));
      EXPECT_EQ(t.find_path(l.path, l.exact_only, l.type), l.expected);
      EXPECT_EQ(t.find_path(l.path, l.exact_only, l.type, &known), l.expected);
      // The row found is the current one.
      if (l.expected != 0) {
        EXPECT_EQ(t.data().recno(), l.expected);
      }
    }
  }
}

// Adding rows whose paths share a hash, in one run of additions and in the next: each new
// path gets its row, each path added again finds its own.
TEST_F(find_path_test, PathsSharingAHashAreToldApartAcrossRunsOfAdditions) {
  ASSERT_EQ(add(same_hash[0], false), 1);
  ASSERT_EQ(add(same_hash[1], false), 1);
  ASSERT_EQ(add(same_hash[0], false), 0);
  ASSERT_EQ(add("C:\\bench\\folder0\\FILE67.DAT", false), 1);
  EXPECT_EQ(rows_by_path().size(), 7u);  // C:, C:\bench, two folders, three files
  // Another call ends the run; the next run reads the earlier rows from the table.
  const int first = GetFileID(same_hash[0], 0);
  ASSERT_NE(first, 0);
  ASSERT_EQ(add(same_hash[2], false), 1);
  ASSERT_EQ(add(same_hash[0], false), 0);
  ASSERT_EQ(add(same_hash[1], false), 0);
  ASSERT_EQ(add(same_hash[2], false), 0);
  ASSERT_EQ(add("C:\\bench\\folder0\\FILE67.DAT", false), 0);
  EXPECT_EQ(rows_by_path().size(), 9u);
  EXPECT_EQ(GetFileID(same_hash[0], 0), first);
  EXPECT_NE(GetFileID(same_hash[2], 0), 0);
}

}  // namespace
}  // namespace qr::selection::testing
