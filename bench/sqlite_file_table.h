#pragma once
// The anchor for the table engine: the per-job file table in SQLite as a user would set it up
// for speed, one table with the same columns and nine equivalent indexes, no journal, no sync,
// appends in one transaction.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>

#include "bench/file_rows.h"

namespace qr::bench {

class sqlite_file_table {
 public:
  sqlite_file_table() = default;
  ~sqlite_file_table() { close(); }
  sqlite_file_table(const sqlite_file_table&) = delete;
  sqlite_file_table& operator=(const sqlite_file_table&) = delete;

  // Creates the database anew (with its indexes) or opens it. false on any error.
  bool create(const std::filesystem::path& path);
  bool open(const std::filesystem::path& path);
  void close();

  bool begin();
  bool commit();
  bool append(const file_row& row);
  // Finds the row with identifier `id` and reads its columns.
  bool seek(uint32_t id);

 private:
  bool exec(const char* sql);
  bool prepare();

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
};

}  // namespace qr::bench
