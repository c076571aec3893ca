#include "catalog/tests/catalog_fixture.h"

#include <stdio.h>
#include <stdlib.h>

#include <sstream>

#include "catalog/qrcatalog.h"
#include "platform/fs/drive_map.h"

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

temp_folder::temp_folder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qr-catalog-XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

temp_folder::~temp_folder() {
  std::error_code ec;
  if (!path_.empty()) {
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
}

std::vector<dbf_row> dbf_contents::live() const {
  std::vector<dbf_row> out;
  for (const dbf_row& r : rows)
    if (!r.deleted) out.push_back(r);
  return out;
}

dbf_contents read_with_dbfread(const std::filesystem::path& table) {
  dbf_contents out;
  const std::string command =
      "/usr/bin/python3 '" QR_CATALOG_TEST_SCRIPTS "/dbf_read.py' '" + table.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  out.read = ::pclose(pipe) == 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> parts = split(line);
    if (parts.size() == 5 && parts[0] == "F") {
      out.columns.push_back({parts[1], parts[2][0], std::stoi(parts[3])});
    } else if (parts.size() >= 2 && parts[0] == "R") {
      dbf_row row;
      row.deleted = parts[1] == "*";
      for (size_t i = 2; i < parts.size() && i - 2 < out.columns.size(); ++i)
        row.values[out.columns[i - 2].name] = decode(parts[i]);
      out.rows.push_back(std::move(row));
    }
  }
  return out;
}

uintmax_t file_size_of(const std::filesystem::path& p) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(p, ec);
  return ec ? 0 : size;
}

void CatalogTest::SetUp() {
  ::setenv("QR_DRIVES", ("C=" + drive_.path().string()).c_str(), 1);
  ::setenv("QR_REGISTRY_ROOT", registry_.path().c_str(), 1);
  fs::reload_drive_map();
  std::filesystem::create_directories(db_host());
}

void CatalogTest::TearDown() {
  // Closes what a test left open before its folder goes.
  OpenDB();
  ::unsetenv("QR_DRIVES");
  ::unsetenv("QR_REGISTRY_ROOT");
  fs::reload_drive_map();
}

}  // namespace qr::catalog::testing
