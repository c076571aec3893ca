#include "platform/xbase/tests/test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/xbase/codes.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::xbase::testing {

temp_folder::temp_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "xbase-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

temp_folder::~temp_folder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& p) {
  const std::string bytes = ::qr::testing::read_file(p.string());
  return {bytes.begin(), bytes.end()};
}

void write_bytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

namespace {

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

int run_checker(const std::string& script, const std::vector<std::string>& args,
                std::string& output) {
  std::string command =
      "/usr/bin/python3 " + shell_quote(std::string(QR_XBASE_TEST_SCRIPTS) + "/" + script);
  for (const std::string& a : args) {
    command.push_back(' ');
    command += shell_quote(a);
  }
  output.clear();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) output.append(buf.data(), n);
  int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void append_row(table& t, const std::vector<std::string>& values) {
  ASSERT_EQ(t.append_start(), code::success);
  for (size_t i = 0; i < values.size(); ++i)
    ASSERT_EQ(t.set_text(int(i), values[i]), code::success) << "column " << i;
  ASSERT_EQ(t.append(), code::success);
}

std::string text_of(const table& t, std::string_view column) {
  std::string s;
  EXPECT_EQ(t.get_text(column, s), code::success) << column;
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace qr::xbase::testing
