#pragma once
// Helpers of the catalogue's tests: the tables as python3-dbfread reads them, and a fixture whose
// drive C: is a fresh temporary folder holding the program database folder "C:\Quorkeeper\data".

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_records.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::catalog::testing {

// A table as dbfread reads it: its columns (name, type letter, length) and rows in file
// order, each value as text (numbers in decimal, "" for a blank number).
struct dbf_column {
  std::string name;
  char type = 'C';
  int length = 0;
  bool operator==(const dbf_column&) const = default;
};
struct dbf_row {
  bool deleted = false;
  std::map<std::string, std::string> values;
  const std::string& operator[](const std::string& column) const { return values.at(column); }
};
struct dbf_contents {
  bool read = false;  // dbfread could read the table
  std::vector<dbf_column> columns;
  std::vector<dbf_row> rows;
  std::vector<dbf_row> live() const;
};
dbf_contents read_with_dbfread(const std::filesystem::path& table);

// Fills a record's text region: the text's bytes (as many as fit), then zeros.
template <size_t N>
void set_text(char (&region)[N], std::string_view text) {
  const size_t n = text.size() < N ? text.size() : N;
  std::memcpy(region, text.data(), n);
  std::memset(region + n, 0, N - n);
}

// A finished backup's record as the engine fills it: job `key`, ended at `date`.
Backup backup_record(std::string_view key, std::string_view date);

// The key of the n-th job of a test: "5f3a0000" plus n, in hexadecimal.
std::string key_of(int n);

// Expects the row's columns to hold the values given (by column name).
void expect_columns(const dbf_row& row, const std::map<std::string, std::string>& expected);

// The rows of a table file when another handle can take its lock at once (so that nobody
// holds it), else -1.
int64_t rows_if_unlocked(const std::filesystem::path& table);

// The size of a file (0 when missing).
uintmax_t file_size_of(const std::filesystem::path& p);

// The catalogue's warnings since the fixture started (each test's warnings are caught here
// instead of going to the standard error stream).
std::vector<std::string>& caught_warnings();

class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Restarts the catalogue and opens the engine's tables for job `key`, with the job's file
  // index unless `without_index`.
  void open_engine(const char* key, bool without_index);

  // "C:\Quorkeeper\data" and the host folder it stands for.
  const std::string db_ = "C:\\Quorkeeper\\data";
  std::filesystem::path db_host() const {
    return std::filesystem::path(drive_.path()) / "Quorkeeper" / "data";
  }

  qr::testing::temp_folder drive_;
  qr::testing::temp_folder registry_;
};

// The same with the engine's tables of job "5f3a9c01" open, without its file index.
class EngineTablesTest : public CatalogTest {
 protected:
  void SetUp() override;
};

}  // namespace qr::catalog::testing
