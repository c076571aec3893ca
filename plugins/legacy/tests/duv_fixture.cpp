#include "plugins/legacy/tests/duv_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qr::legacyset::testing {

namespace {

std::vector<uint8_t> from_hex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

duv_fixture make_fixture(const std::string& name) {
  static std::atomic<int> counter{0};
  duv_fixture f;
  char templ[] = "/tmp/qr_duv_XXXXXX";
  const char* made = mkdtemp(templ);
  EXPECT_NE(made, nullptr);
  f.folder = made != nullptr ? made : "/tmp";
  f.set_path = f.folder + "/SET.DUV";
  const std::string command = "QR_QIC122_DIR='" QR_QIC122_DIR "' /usr/bin/python3 '" QR_LEGACY_WRITER
                              "' " + name + " '" + f.folder + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  ++counter;
  std::istringstream manifest(read_text(f.folder + "/MANIFEST"));
  std::string line;
  while (std::getline(manifest, line)) {
    if (line.rfind("error ", 0) == 0) {
      f.error = std::stoi(line.substr(6));
      continue;
    }
    const size_t tab1 = line.find('\t');
    const size_t tab2 = line.find('\t', tab1 + 1);
    if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
    f.files.push_back({line.substr(0, tab1), from_hex(line.substr(tab2 + 1))});
  }
  return f;
}

}  // namespace qr::legacyset::testing
