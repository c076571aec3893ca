/*
 * Makes the legacy sets the tests read and checks listings against them. make_fixture runs the
 * external writer in a new temporary folder and turns the MANIFEST it leaves there into the
 * expected paths, bytes and error code. listing_mismatch parses a listing's text into one record
 * per file and holds each against the manifest entry at the same position. The folders are noted
 * in one process-wide list and stay on disk until the process exits, so copies of a fixture remain
 * usable in between.
 */
#include "plugins/legacy/tests/duv_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>

namespace qr::legacyset::testing {

namespace {

// The fixtures' folders, removed when the test process ends: a fixture is handed around by
// value and read by several checks, so no single copy of it knows when the folder is done with.
class fixture_folders {
 public:
  void add(const std::string& folder) {
    std::lock_guard<std::mutex> hold(lock_);
    folders_.push_back(folder);
  }
  ~fixture_folders() {
    // With an error code remove_all reports failure instead of throwing, which must not happen in
    // a destructor.
    std::error_code ignored;
    for (const std::string& folder : folders_) std::filesystem::remove_all(folder, ignored);
  }

 private:
  std::mutex lock_;
  std::vector<std::string> folders_;
};

fixture_folders& made_folders() {
  // Built on first use and destroyed at normal process exit, which is what removes the folders.
  static fixture_folders folders;
  return folders;
}

// Two digits make a byte, so "414243" gives ABC. An empty string gives no bytes, a last unpaired
// digit is dropped, and a pair that does not start with a hex digit makes stoul throw.
std::vector<uint8_t> from_hex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// One listing line: its head, the lengths of its chunks summed, the first chunk's preview.
struct listed_file {
  std::string head;
  size_t total = 0;
  std::string preview;
};

// A line {(1)"C:\A.TXT"}{32768}["abcd"]{10} gives the head (1)"C:\A.TXT", the total 32778 and the
// preview abcd. Lines that do not begin with a brace group, such as the run-id line, are skipped.
std::vector<listed_file> parse_listing(const std::string& text) {
  std::vector<listed_file> files;
  const std::regex head(R"(^\{([^}]*)\})");
  const std::regex chunk(R"(^\{(\d+)\})");
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, head)) continue;
    listed_file f;
    f.head = m[1];
    std::string rest = m.suffix();
    // The pattern is anchored and rest is cut after each match, so the loop ends at the first text
    // that is not a chunk length.
    while (std::regex_search(rest, m, chunk)) {
      f.total += std::stoul(m[1]);
      rest = m.suffix();
      if (rest.rfind("[\"", 0) == 0) {
        const size_t close = rest.find("\"]");
        f.preview = rest.substr(2, close - 2);
        rest = rest.substr(close + 2);
      }
    }
    files.push_back(f);
  }
  return files;
}

std::string preview_of(const std::vector<uint8_t>& data) {
  std::string out;
  for (size_t i = 0; i < data.size() && i < 16; ++i) {
    char b[8];
    if (data[i] >= 32 && data[i] < 127) {
      out += static_cast<char>(data[i]);
    } else {
      // The number is decimal with at least two digits: byte 13 becomes \x13 and byte 200 becomes
      // \x200.
      std::snprintf(b, sizeof b, "\\x%02d", data[i]);
      out += b;
    }
  }
  return out;
}

}  // namespace

std::string listing_mismatch(const std::string& text, const duv_fixture& f) {
  if (text.rfind("UNIQ: 00000000:", 0) != 0) return "no run-id line first";
  const std::vector<listed_file> files = parse_listing(text);
  // Equal counts are settled first because the loop below indexes both lists with the same i.
  if (files.size() != f.files.size())
    return std::to_string(files.size()) + " files listed, " + std::to_string(f.files.size()) + " in the manifest";
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& path = f.files[i].path;
    // Depth is the number of backslashes in the path: C:\DOCS\README.TXT has depth 2.
    const auto depth = std::count(path.begin(), path.end(), '\\');
    const std::string head = "(" + std::to_string(depth) + ")\"" + path + "\"";
    if (files[i].head != head) return "listed " + files[i].head + ", expected " + head;
    if (files[i].total != f.files[i].data.size()) return path + ": " + std::to_string(files[i].total) + " bytes";
    if (files[i].preview != preview_of(f.files[i].data)) return path + ": preview " + files[i].preview;
  }
  return "";
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

duv_fixture make_fixture(const std::string& name) {
  duv_fixture f;
  // mkdtemp writes the final name into this array, so it cannot be a string constant.
  char templ[] = "/tmp/qr_duv_XXXXXX";
  const char* made = mkdtemp(templ);
  EXPECT_NE(made, nullptr);
  if (made == nullptr) return f;
  f.folder = made;
  // Noted before the writer runs, so the folder is removed even when the writer fails.
  made_folders().add(f.folder);
  f.set_path = f.folder + "/SET.DUV";
  const std::string command = "QR_QIC122_DIR='" QR_QIC122_DIR "' /usr/bin/python3 '" QR_LEGACY_WRITER
                              "' " + name + " '" + f.folder + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::istringstream manifest(read_text(f.folder + "/MANIFEST"));
  std::string line;
  while (std::getline(manifest, line)) {
    if (line.rfind("error ", 0) == 0) {
      f.error = std::stoi(line.substr(6));
      continue;
    }
    // A file line is the path, a field not used here and the data in hex, separated by tabs; a
    // line with fewer than two tabs is ignored.
    const size_t tab1 = line.find('\t');
    const size_t tab2 = line.find('\t', tab1 + 1);
    if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
    f.files.push_back({line.substr(0, tab1), from_hex(line.substr(tab2 + 1))});
  }
  return f;
}

}  // namespace qr::legacyset::testing
