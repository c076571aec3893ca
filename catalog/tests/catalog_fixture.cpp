#include "catalog/tests/catalog_fixture.h"

#include <stdio.h>
#include <stdlib.h>

#include <cstdio>
#include <sstream>

#include "catalog/qrcatalog.h"
#include "platform/fs/drive_map.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/table.h"

namespace qr::catalog::testing {
namespace {

std::string from_hex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string part; std::getline(in, part, '\t');) out.push_back(part);
  return out;
}

std::string decode(const std::string& value) {
  if (value.starts_with("s:")) return from_hex(value.substr(2));
  if (value.starts_with("n:")) return value.substr(2);
  return "";
}

}  // namespace

std::vector<dbf_row> dbf_contents::live() const {
  std::vector<dbf_row> out;
  for (const dbf_row& r : rows)
    if (!r.deleted) out.push_back(r);
  return out;
}

// Runs /usr/bin/python3 with a checker script and its arguments; false when it failed.
bool run_checker(const std::vector<std::string>& words, std::string& output) {
  std::string command = "/usr/bin/python3";
  for (const std::string& w : words) command += " '" + w + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  return ::pclose(pipe) == 0;
}

dbf_contents read_with_dbfread(const std::filesystem::path& table) {
  dbf_contents out;
  std::string fields, rows;
  out.read = run_checker({QR_CATALOG_TEST_SCRIPTS "/dbf_fields.py", table.string()}, fields) &&
             run_checker({QR_XBASE_TEST_SCRIPTS "/dbf_dump.py", "dbfread", table.string()}, rows);
  std::istringstream field_lines(fields);
  for (std::string line; std::getline(field_lines, line);) {
    const std::vector<std::string> parts = split(line);
    if (parts.size() == 3) out.columns.push_back({parts[0], parts[1][0], std::stoi(parts[2])});
  }
  // Each row: "*" (deleted) or " ", then a value per column.
  std::istringstream row_lines(rows);
  for (std::string line; std::getline(row_lines, line);) {
    const std::vector<std::string> parts = split(line);
    if (parts.empty()) continue;
    dbf_row row;
    row.deleted = parts[0] == "*";
    for (size_t i = 1; i < parts.size() && i - 1 < out.columns.size(); ++i)
      row.values[out.columns[i - 1].name] = decode(parts[i]);
    out.rows.push_back(std::move(row));
  }
  return out;
}

Backup backup_record(std::string_view key, std::string_view date) {
  Backup b{};
  set_text(b.REC_ID, key);
  set_text(b.SCRIPT, "Documents");
  set_text(b.SCRIPT_PTH, "C:\\Quorkeeper\\Documents.qkp");
  set_text(b.BKP_DATE, date);
  set_text(b.BKP_TYPE, "D");
  set_text(b.IDX_TYPE, "XML");
  set_text(b.BKPSET_PTH, "disk://D:\\Sets\\Documents.qk7");
  set_text(b.IDX_PTH, " ");
  set_text(b.LOG_PTH, "C:\\Quorkeeper\\logs\\5f3a9c01.txt");
  set_text(b.COMP_NAME, "WORKSTATION");
  set_text(b.DESC, "Weekly documents");
  b.MAX_SEQ_NO = 1;
  b.STATUS_IND = 1;
  b.FILES = 1200;
  b.BYTES = 5000000000;
  b.MED_TYPE = 1;
  return b;
}

std::string key_of(int n) {
  char key[9];
  std::snprintf(key, sizeof key, "%08x", 0x5f3a0000 + n);
  return key;
}

void expect_columns(const dbf_row& row, const std::map<std::string, std::string>& expected) {
  for (const auto& [column, value] : expected) {
    const auto it = row.values.find(column);
    ASSERT_NE(it, row.values.end()) << column;
    EXPECT_EQ(it->second, value) << column;
  }
}

int64_t rows_if_unlocked(const std::filesystem::path& table) {
  xbase::table t;
  uint32_t count = 0;
  if (t.open(table) != xbase::code::success || t.lock_all(0) != xbase::code::success ||
      t.record_count(count) != xbase::code::success)
    return -1;
  return t.unlock() == xbase::code::success ? int64_t(count) : -1;
}

uintmax_t file_size_of(const std::filesystem::path& p) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(p, ec);
  return ec ? 0 : size;
}

std::vector<std::string>& caught_warnings() {
  static std::vector<std::string> warnings;
  return warnings;
}

void CatalogTest::SetUp() {
  caught_warnings().clear();
  SetCatalogWarningHandler([](const char* text) { caught_warnings().emplace_back(text); });
  ::setenv("QR_DRIVES", ("C=" + drive_.path()).c_str(), 1);
  ::setenv("QR_REGISTRY_ROOT", registry_.path().c_str(), 1);
  fs::reload_drive_map();
  std::filesystem::create_directories(db_host());
}

void CatalogTest::open_engine(const char* key, bool without_index) {
  ASSERT_EQ(OpenDB(), 0);
  ASSERT_EQ(OpenTablesEngine(db_.c_str(), key, without_index), 0);
}

void EngineTablesTest::SetUp() {
  CatalogTest::SetUp();
  ASSERT_NO_FATAL_FAILURE(open_engine("5f3a9c01", true));
}

void CatalogTest::TearDown() {
  // Closes what a test left open before its folder goes.
  OpenDB();
  SetCatalogWarningHandler(nullptr);
  ::unsetenv("QR_DRIVES");
  ::unsetenv("QR_REGISTRY_ROOT");
  fs::reload_drive_map();
}

}  // namespace qr::catalog::testing
