// Pruning a job's file index after rows of its files went with a deleted medium: folders that
// still lead to a file stay, the others go, and the pack marker says rows wait for a pack.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/qrcatalog.h"
#include "catalog/table_definitions.h"
#include "catalog/tests/catalog_fixture.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/indexed_table.h"

namespace qr::catalog {
namespace {

using testing::dbf_contents;
using testing::read_with_dbfread;

constexpr const char* job = "5f3a9c01";

class Prune : public testing::CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(open_engine(job, false));
    int attrib = 0, icon = 0, seq = 1;
    uint32_t offset = 0;
    for (const char* d : {"C:", "C:\\a", "C:\\b", "C:\\b\\c", "C:\\b\\d", "C:\\e"}) {
      const char* name = std::strrchr(d, '\\') ? std::strrchr(d, '\\') + 1 : d;
      ASSERT_EQ(AddDirRecordEngine(name, d, job, "0", attrib, offset, icon, 1, 0, 0), 0) << d;
    }
    for (const char* f : {"C:\\a\\x", "C:\\b\\d\\y", "C:\\e\\z"})
      ASSERT_EQ(AddFilesRecordEngine("f", f, "", job, seq, offset, attrib, icon, 0), 0) << f;
    ASSERT_EQ(CloseTablesEngine(), 0);
    // A mark that an interrupted count left behind.
    set_version_column("C:\\a", "CHK_ID_IND", 1);
    ASSERT_EQ(OpenVersionTables((db_ + "\\").c_str(), job), 0);
  }

  std::map<std::string, std::string> ids() const {
    std::map<std::string, std::string> out;
    for (const auto& r : read_with_dbfread(db_host() / job / "BKPFILES.DBF").rows)
      out[r["FILE_PTH"]] = r["FILE_ID"];
    return out;
  }

  // Writes a column of the FileVersions.dbf row of a path (or deletes the row).
  void set_version_column(const std::string& path, const char* column, int value,
                          bool remove = false) {
    const std::string id = ids().at(path);
    // Through the index, as every writer of the system keeps it.
    xbase::indexed_table indexed;
    ASSERT_EQ(indexed.open(db_host() / job / "FileVersions.dbf", versions_table().tags),
              xbase::code::success);
    xbase::table& t = indexed.data();
    for (int rc = t.top(); rc == xbase::code::success; rc = t.skip()) {
      int64_t file_id = 0;
      t.get_integer("FILE_ID", file_id);
      if (std::to_string(file_id) != id) continue;
      if (column) {
        ASSERT_EQ(t.set_integer(column, value), xbase::code::success);
      }
      if (remove) {
        ASSERT_EQ(t.delete_row(), xbase::code::success);
      }
    }
    ASSERT_EQ(t.flush(), xbase::code::success);
  }

  // The paths whose FileVersions.dbf rows are live, and the pack marker's FILE_TYPE.
  std::set<std::string> live_paths(std::string& marker) const {
    std::map<std::string, std::string> path_of;
    for (const auto& [path, id] : ids()) path_of[id] = path;
    std::set<std::string> out;
    marker = "none";
    for (const auto& r : read_with_dbfread(db_host() / job / "FileVersions.dbf").rows) {
      if (r["REC_ID"] == "del_info") {
        marker = r["FILE_TYPE"];
      } else if (!r.deleted) {
        out.insert(path_of.at(r["FILE_ID"]));
        EXPECT_EQ(r["CHK_ID_IND"], "0") << path_of.at(r["FILE_ID"]);
      }
    }
    return out;
  }
};

TEST_F(Prune, KeepsExactlyTheFoldersThatLeadToAFile) {
  set_version_column("C:\\b\\d\\y", nullptr, 0, true);
  EXPECT_EQ(state().index.PruneJobIndex(job), 1);
  ASSERT_EQ(CloseVersionTables(), 0);
  std::string marker;
  EXPECT_EQ(live_paths(marker),
            (std::set<std::string>{"C:", "C:\\a", "C:\\a\\x", "C:\\e", "C:\\e\\z"}));
  EXPECT_EQ(marker, "1");
}

TEST_F(Prune, AFolderWithoutFilesGoesEvenWhenNoFileWasDeleted) {
  EXPECT_EQ(state().index.PruneJobIndex(job), 1);
  ASSERT_EQ(CloseVersionTables(), 0);
  std::string marker;
  const std::set<std::string> live = live_paths(marker);
  EXPECT_EQ(live.size(), 8u);
  EXPECT_FALSE(live.contains("C:\\b\\c"));
  EXPECT_EQ(marker, "1");
}

TEST_F(Prune, ASetWithoutFilesLosesEveryRow) {
  for (const char* f : {"C:\\a\\x", "C:\\b\\d\\y", "C:\\e\\z"})
    set_version_column(f, nullptr, 0, true);
  EXPECT_EQ(state().index.PruneJobIndex(job), 0);
  ASSERT_EQ(CloseVersionTables(), 0);
  std::string marker;
  EXPECT_TRUE(live_paths(marker).empty());
  EXPECT_EQ(marker, "1");
}

TEST_F(Prune, NeedsItsTableAndAKey) {
  EXPECT_EQ(state().index.PruneJobIndex("../x"), code::failed);
  ASSERT_EQ(CloseVersionTables(), 0);
  EXPECT_EQ(state().index.PruneJobIndex(job), code::failed);
}

}  // namespace
}  // namespace qr::catalog
