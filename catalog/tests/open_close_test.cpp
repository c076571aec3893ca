// Opening and closing the catalogue: tables created on an empty folder with their columns,
// tags and format row, checks of the columns each caller relies on, and opens that fail.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/index_cache_setting.h"
#include "catalog/qrcatalog.h"
#include "catalog/table_definitions.h"
#include "catalog/tests/catalog_fixture.h"
#include "foundation/path_roots.h"
#include "platform/fs/special_folders.h"
#include "platform/registry/reg_key.h"
#include "platform/xbase/cdx_cache_budget.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/indexed_table.h"

namespace qr::catalog {
namespace {

using testing::dbf_column;
using testing::read_with_dbfread;

// The columns a definition gives, as dbfread names them.
std::vector<dbf_column> columns_of(const table_definition& def) {
  std::vector<dbf_column> out;
  for (const xbase::field_def& f : def.fields) out.push_back({f.name, char(f.type), f.length});
  return out;
}

// Checks the index of a table holds exactly the definition's tags.
void expect_tags(const std::filesystem::path& path, const table_definition& def) {
  xbase::table t;
  ASSERT_EQ(t.open(path), xbase::code::success) << path;
  xbase::compound_index index;
  ASSERT_EQ(index.open(t, {}), xbase::code::success) << path;
  ASSERT_EQ(index.tag_count(), int(def.tags.size())) << path;
  for (const xbase::tag_def& tag : def.tags) {
    const int i = index.find_tag(tag.name);
    ASSERT_GE(i, 0) << tag.name;
    EXPECT_EQ(index.tag_expression(i), tag.expression) << tag.name;
    EXPECT_EQ(index.tag_unique(i), tag.unique) << tag.name;
  }
}

// Creates JobsTable.dbf without one column (and without the tags that name it).
void make_jobs_table_without(const std::filesystem::path& db, const std::string& column) {
  table_definition def = jobs_table();
  std::erase_if(def.fields, [&](const xbase::field_def& f) { return f.name == column; });
  std::erase_if(def.tags, [&](const xbase::tag_def& t) {
    return t.expression.find(column) != std::string::npos;
  });
  xbase::indexed_table t;
  ASSERT_EQ(t.create(db / def.file, def.fields, def.tags), xbase::code::success);
}

class OpenClose : public testing::CatalogTest {};

TEST_F(OpenClose, EmptyFolderGetsEveryTableWithItsColumnsTagsAndFormatRow) {
  ASSERT_EQ(OpenDB(), 0);
  ASSERT_EQ(OpenTablesUI((db_ + "\\").c_str()), 0);
  for (const table_definition* def : {&jobs_table(), &media_table(), &medbkp_table()}) {
    const auto contents = read_with_dbfread(db_host() / def->file);
    ASSERT_TRUE(contents.read) << def->file;
    EXPECT_EQ(contents.columns, columns_of(*def)) << def->file;
    expect_tags(db_host() / def->file, *def);
  }
  EXPECT_TRUE(std::filesystem::exists(db_host() / "JobsTable.cdx"));
  EXPECT_TRUE(std::filesystem::exists(db_host() / "JobsTable.fpt"));
  EXPECT_TRUE(std::filesystem::exists(db_host() / "MEDIA.CDX"));
  EXPECT_TRUE(std::filesystem::exists(db_host() / "MEDIA.FPT"));
  EXPECT_TRUE(std::filesystem::exists(db_host() / "MEDBKP.CDX"));
  EXPECT_EQ(read_with_dbfread(db_host() / "MEDIA.DBF").rows.size(), 0u);
  EXPECT_EQ(read_with_dbfread(db_host() / "MEDBKP.DBF").rows.size(), 0u);

  auto jobs = read_with_dbfread(db_host() / "JobsTable.dbf");
  ASSERT_EQ(jobs.rows.size(), 1u);
  EXPECT_EQ(jobs.rows[0]["REC_ID"], "version");
  EXPECT_EQ(jobs.rows[0]["SCRIPT"], "7.1");
  EXPECT_EQ(jobs.rows[0]["BKP_DATE"], "");
  EXPECT_EQ(jobs.rows[0]["MED_TYPE"], "");

  // Opening again, from either side, adds no second format row.
  EXPECT_EQ(CloseTablesUI(), 0);
  ASSERT_EQ(OpenTablesUI(db_.c_str()), 0);
  ASSERT_EQ(OpenTablesEngine(db_.c_str(), "5f3a9c01", true), 0);
  EXPECT_EQ(CloseTablesEngine(), 0);
  EXPECT_EQ(CloseTablesUI(), 0);
  EXPECT_EQ(read_with_dbfread(db_host() / "JobsTable.dbf").rows.size(), 1u);
}

TEST_F(OpenClose, EngineOpenMakesTheJobFolderWithItsFileIndex) {
  ASSERT_EQ(OpenTablesEngine(db_.c_str(), "5f3a9c01", false), 0);
  EXPECT_EQ(state().index.folder().text(), db_ + "\\");
  EXPECT_EQ(state().index.engine_key(), "5f3a9c01");
  for (const table_definition* def : {&files_table(), &versions_table()}) {
    const auto path = db_host() / "5f3a9c01" / def->file;
    const auto contents = read_with_dbfread(path);
    ASSERT_TRUE(contents.read) << def->file;
    EXPECT_EQ(contents.columns, columns_of(*def)) << def->file;
    EXPECT_TRUE(contents.rows.empty());
    expect_tags(path, *def);
  }
  EXPECT_TRUE(std::filesystem::exists(db_host() / "5f3a9c01" / "BKPFILES.FPT"));
  EXPECT_EQ(CloseTablesEngine(), 0);
  EXPECT_FALSE(state().index.engine_files().is_open());
  EXPECT_FALSE(state().jobs.engine().is_open());

  // A restore opens no file index.
  ASSERT_EQ(OpenTablesEngine(db_.c_str(), "6a000001", true), 0);
  EXPECT_FALSE(std::filesystem::exists(db_host() / "6a000001"));
  EXPECT_EQ(state().index.engine_key(), "6a000001");
}

// A job that ends having recorded nothing (a backup cancelled at a prompt) leaves no folder;
// a folder that a row names, or whose index holds a row, belongs to a set and stays.
TEST_F(OpenClose, AJobThatRecordedNothingLosesItsEmptyFolder) {
  struct example {
    const char* what;
    bool row;   // a JobsTable row names the key
    bool file;  // the index holds a file
    int expected;
  };
  const example examples[] = {{"nothing recorded", false, false, 1},
                              {"a row of an earlier run", true, false, 0},
                              {"files indexed", false, true, 0}};
  for (const example& e : examples) {
    SCOPED_TRACE(e.what);
    const char* key = "5f3a9c01";
    ASSERT_EQ(OpenTablesEngine(db_.c_str(), key, false), 0);
    if (e.file) {
      int attrib = 0, icon = 0;
      uint32_t offset = 0;
      ASSERT_EQ(AddDirRecordEngine("C:", "C:", key, "0", attrib, offset, icon, 1, 0, 0), 0);
    }
    if (e.row) {
      Backup b = testing::backup_record(key, "20240131120000");
      ASSERT_EQ(AddNewBackupRecordEngine(b), 0);
    }
    EXPECT_EQ(RemoveUnrecordedJobEngine(), e.expected);
    EXPECT_EQ(std::filesystem::exists(db_host() / key), e.expected == 0);
    EXPECT_EQ(CloseTablesEngine(), 0);
    std::filesystem::remove_all(db_host());
    std::filesystem::create_directories(db_host());
  }
  // A restore, which opens no index, has no folder to remove.
  ASSERT_EQ(OpenTablesEngine(db_.c_str(), "6a000001", true), 0);
  EXPECT_EQ(RemoveUnrecordedJobEngine(), 0);
  EXPECT_EQ(CloseTablesEngine(), 0);
  EXPECT_EQ(RemoveUnrecordedJobEngine(), code::query_not_made);
}

// The job's key is no secret: whoever may write the database folder can make an entry of
// that name before the job makes its folder. The job's tables never go where it points.
TEST_F(OpenClose, AJobFolderSomeoneElseMadeReadyIsNeverUsed) {
  const std::filesystem::path elsewhere = db_host().parent_path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  struct example {
    const char* what;
    bool needs_root;
    void (*prepare)(const std::filesystem::path& folder, const std::filesystem::path& elsewhere);
  };
  const example examples[] = {
      {"a link to another folder", false,
       [](const std::filesystem::path& folder, const std::filesystem::path& target) {
         std::filesystem::create_directory_symlink(target, folder);
       }},
      {"another user's folder, for root's job", true,
       [](const std::filesystem::path& folder, const std::filesystem::path&) {
         std::filesystem::create_directory(folder);
         ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
       }},
  };
  for (const example& e : examples) {
    SCOPED_TRACE(e.what);
    if (e.needs_root && ::geteuid() != 0) continue;
    const std::filesystem::path folder = db_host() / "5f3a9c02";
    e.prepare(folder, elsewhere);
    EXPECT_EQ(OpenTablesEngine(db_.c_str(), "5f3a9c02", false), code::open_failed);
    EXPECT_FALSE(state().index.engine_files().is_open());
    EXPECT_EQ(CloseTablesEngine(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_TRUE(std::filesystem::is_symlink(folder) || std::filesystem::is_empty(folder));
    std::filesystem::remove(folder);
  }
}

TEST_F(OpenClose, RootsInTheFolderTextAreExpanded) {
  set_root(u"~x/", u"C:\\Quorkeeper");
  ASSERT_EQ(OpenTablesUI("~x/data\\"), 0);
  EXPECT_TRUE(std::filesystem::exists(db_host() / "JobsTable.dbf"));
}

TEST_F(OpenClose, KeysThatWouldLeaveTheFolderAreRefused) {
  for (const char* key :
       {"..", "../escape", "..\\escape", "/tmp", "C:", "", "5F3A9C01", "123456789"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(OpenTablesEngine(db_.c_str(), key, false), code::bad_job_key);
    EXPECT_EQ(OpenVersionTables((db_ + "\\").c_str(), key), code::bad_job_key);
    EXPECT_EQ(OpenVersionTablesEngine((db_ + "\\").c_str(), key), code::bad_job_key);
  }
  EXPECT_EQ(OpenTablesEngine(db_.c_str(), nullptr, false), code::bad_job_key);
  // Nothing was made anywhere but in the database folder (which stays empty).
  EXPECT_TRUE(std::filesystem::is_empty(db_host()));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(drive_.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(OpenClose, AMissingRequiredColumnIsNamedAndLeavesNoHandle) {
  struct example {
    const char* column;
    int desktop;  // what the desktop program's open reports
    int engine;   // what the engine's open reports
  };
  const example examples[] = {{"LOG_PTH", code::column_log_pth, code::column_log_pth},
                              {"BKP_TYPE", code::success, code::column_bkp_type},
                              {"COMP_NAME", code::column_comp_name, code::column_comp_name},
                              {"DESC", code::success, code::success}};
  for (const example& e : examples) {
    SCOPED_TRACE(e.column);
    std::filesystem::remove_all(db_host());
    std::filesystem::create_directories(db_host());
    make_jobs_table_without(db_host(), e.column);
    EXPECT_EQ(OpenTablesUI(db_.c_str()), e.desktop);
    EXPECT_EQ(state().jobs.desktop().is_open(), e.desktop == code::success);
    EXPECT_EQ(OpenTablesEngine(db_.c_str(), "5f3a9c01", true), e.engine);
    EXPECT_EQ(state().jobs.engine().is_open(), e.engine == code::success);
    // The job-script reader's open checks nothing.
    EXPECT_EQ(OpenBackupTable(db_.c_str()),
              e.column == std::string("LOG_PTH") ? code::open_failed : code::success);
    EXPECT_EQ(CloseBackupTable(), 0);
    EXPECT_EQ(CloseTablesUI(), 0);
    // No format row was written into a table that existed.
    EXPECT_TRUE(read_with_dbfread(db_host() / "JobsTable.dbf").rows.empty());
    // The media tables were opened nevertheless.
    EXPECT_TRUE(std::filesystem::exists(db_host() / "MEDIA.DBF"));
  }
}

TEST_F(OpenClose, OpensThatFailSaySoAndKeepWhatOpened) {
  // A damaged media table: the job table opens, the media table does not.
  std::ofstream(db_host() / "MEDIA.DBF", std::ios::binary) << "not a table at all";
  EXPECT_EQ(OpenTablesUI(db_.c_str()), code::media_open_failed);
  EXPECT_TRUE(state().jobs.desktop().is_open());
  EXPECT_FALSE(state().media.media().is_open());
  EXPECT_TRUE(state().media.medbkp().is_open());
  EXPECT_EQ(CloseTablesUI(), 0);

  // A damaged job table.
  std::ofstream(db_host() / "JobsTable.dbf", std::ios::binary) << "\x30garbage";
  EXPECT_EQ(OpenTablesEngine(db_.c_str(), "5f3a9c01", false), code::open_failed);
  EXPECT_FALSE(state().jobs.engine().is_open());
  EXPECT_TRUE(state().index.engine_files().is_open());
  EXPECT_EQ(OpenBackupTable(db_.c_str()), code::open_failed);
  EXPECT_EQ(CloseTablesEngine(), 0);

  // A folder the drive map does not know.
  EXPECT_EQ(OpenTablesUI("Q:\\nowhere"), code::open_failed);
  EXPECT_EQ(OpenTablesUI(nullptr), code::open_failed);
  // The per-job tables of a job whose folder is missing cannot be created.
  EXPECT_EQ(OpenVersionTables((db_ + "\\").c_str(), "0badf00d"), code::create_failed);
  EXPECT_FALSE(state().index.desktop_files().is_open());
}

TEST_F(OpenClose, AFolderThatCannotHoldTablesGivesCreateFailures) {
  // The database folder's name is taken by a file.
  std::filesystem::remove_all(db_host());
  std::ofstream(db_host(), std::ios::binary) << "a file";
  EXPECT_EQ(OpenTablesUI(db_.c_str()), code::create_failed);
  EXPECT_EQ(OpenTablesEngine(db_.c_str(), "5f3a9c01", true), code::create_failed);
  EXPECT_FALSE(state().jobs.desktop().is_open());
  EXPECT_FALSE(state().media.media().is_open());
  EXPECT_FALSE(state().media.medbkp().is_open());
}

TEST_F(OpenClose, OpenDBClosesEverything) {
  ASSERT_EQ(OpenTablesUI(db_.c_str()), 0);
  ASSERT_EQ(OpenTablesEngine(db_.c_str(), "5f3a9c01", false), 0);
  ASSERT_EQ(QueryFilesTableEngine("FILE_ID > 0", ""), code::no_row);
  EXPECT_EQ(OpenDB(), 0);
  EXPECT_FALSE(state().jobs.desktop().is_open());
  EXPECT_FALSE(state().jobs.engine().is_open());
  EXPECT_FALSE(state().media.media().is_open());
  EXPECT_FALSE(state().index.engine_files().is_open());
  EXPECT_FALSE(state().index.versions().is_open());
  EXPECT_FALSE(state().index.engine_query().active());
  EXPECT_EQ(QueryFilesTableEngine("FILE_ID > 0", ""), code::query_not_made);
  // Closing what is closed is harmless.
  EXPECT_EQ(CloseTablesUI(), 0);
  EXPECT_EQ(CloseTablesEngine(), 0);
  EXPECT_EQ(CloseBackupTable(), 0);
  EXPECT_EQ(CloseVersionTables(), 0);
}

// The machine's index cache setting reaches the process's budget when the engine's tables
// open; what is missing, 0, of another type or too small does not make the budget vanish.
TEST_F(OpenClose, TheIndexCacheSettingSetsTheBudgetAtEachOpen) {
  using xbase::cdx_cache_budget;
  constexpr size_t mib = size_t(1) << 20;
  struct setting_case {
    const char* what;
    std::optional<reg::value> value;
    size_t budget;
  };
  const setting_case cases[] = {
      {"missing", std::nullopt, cdx_cache_budget::default_bytes},
      {"256", reg::value::dword(256), 256 * mib},
      {"0", reg::value::dword(0), cdx_cache_budget::default_bytes},
      {"below the least", reg::value::dword(1), least_index_cache_mb * mib},
      {"a text", reg::value::text(u"256"), cdx_cache_budget::default_bytes},
  };
  reg::key k;
  ASSERT_EQ(reg::key::create(reg::hive::local_machine, fs::platform_settings_key, k), reg::ok);
  for (const setting_case& c : cases) {
    SCOPED_TRACE(c.what);
    cdx_cache_budget::set(3 * mib);  // neither the default nor any case's
    if (c.value)
      ASSERT_EQ(k.set_value(index_cache_setting, *c.value), reg::ok);
    else
      k.delete_value(index_cache_setting);
    ASSERT_EQ(OpenTablesEngine(db_.c_str(), "5f3a9c01", false), 0);
    EXPECT_EQ(cdx_cache_budget::get(), c.budget);
    ASSERT_EQ(CloseTablesEngine(), 0);
  }
  k.delete_value(index_cache_setting);
  cdx_cache_budget::set(cdx_cache_budget::default_bytes);
}

}  // namespace
}  // namespace qr::catalog
