#pragma once
// The anchor for the catalogue: tables of the system in SQLite as a user would set them up
// for speed, made from the same column and tag lists the table engine gets. Each tag becomes
// an index on the columns its key expression names, in that order (descending for DESCEND,
// upper() for UPPER); no journal, no sync, appends in one transaction.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/tests/system_tables.h"

namespace qr::bench {

// The index a tag's key expression stands for: its columns in order, each with DESC or
// upper() as the expression asks (e.g. "DESCEND(FILE_ID)" gives "FILE_ID DESC").
std::string index_columns(std::string_view expression,
                          const std::vector<xbase::field_def>& fields);

class sqlite_tables {
 public:
  sqlite_tables() = default;
  ~sqlite_tables() { close(); }
  sqlite_tables(const sqlite_tables&) = delete;
  sqlite_tables& operator=(const sqlite_tables&) = delete;

  // Creates the database anew with `tables` and all their indexes. false on any error.
  bool create(const std::filesystem::path& path,
              const std::vector<const xbase::testing::table_definition*>& tables);
  void close();

  bool begin();
  bool commit();

  // A column of table `t` by name (for set()); -1 when there is none.
  int column(size_t t, std::string_view name) const;
  // Starts a row of table `t` (columns not set stay NULL), sets columns, appends it.
  void start(size_t t);
  void set(int column, int64_t value);
  void set(int column, std::string_view text);  // the text must live until append()
  bool append();

 private:
  bool exec(const std::string& sql);

  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> inserts_;
  std::vector<std::vector<std::string>> columns_;
  sqlite3_stmt* current_ = nullptr;
};

}  // namespace qr::bench
