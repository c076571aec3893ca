#pragma once
// A backup set made by qrjob, once per test program, in a program folder of the tests' own,
// with the desktop's catalogue tables and the selection tables open on it. The source tree
// holds files of 0, 1 and 1024 bytes, a folder "sub" beside "subway", and a file whose name
// holds "&", "<" and a double quote.
//
// The drive map gives C: as "/", D: as the tests' folder and E: as the set's, as qrjob maps
// them: the set's source folder is "D:\src", and every host path "/x/y" is "C:\x\y" to the
// catalogue.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog_records.h"
#include "catalog/qrcatalog.h"
#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"
#include "selection/qrselection.h"

namespace qr::desktop::testing {

inline constexpr char odd_name[] = "R&D \"x\" <y>.txt";

// The output of a command (its standard output), and its exit status.
inline int run_command(const std::string& command, std::string& out) {
  out.clear();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string shell_quoted(const std::string& text) {
  std::string q = "'";
  for (const char ch : text) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return q + "'";
}

// A host path as the catalogue names it.
inline std::string drive_path(std::string host) {
  std::replace(host.begin(), host.end(), '/', '\\');
  return "C:" + host;
}

class restore_set_fixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = std::make_unique<qr::testing::temp_folder>();
    const std::string src = root_->make("src");
    root_->make("src/sub");
    root_->make("src/subway");
    write(src + "/empty.bin", "");
    write(src + "/one.bin", "1");
    write(src + "/kilo.bin", std::string(1024, 'k'));
    write(src + "/sub/inner.txt", "inside");
    write(src + "/subway/train.txt", "next stop");
    write(src + "/" + odd_name, "odd name");
    home_ = root_->make("home");
    std::string out;
    const int rc = run_command(std::string(QRJOB_PATH) + " --quiet --only backup --home " +
                                   shell_quoted(home_) + " " + shell_quoted(src) + " " +
                                   shell_quoted(root_->path() + "/sets/Set.qk7") + " " +
                                   shell_quoted(root_->path() + "/restored") + " 2>&1",
                               out);
    ASSERT_EQ(rc, 0) << out;

    ::setenv("QR_DRIVES", ("C=/;D=" + root_->path() + ";E=" + root_->path() + "/sets").c_str(), 1);
    ::setenv("XDG_STATE_HOME", root_->make("state").c_str(), 1);
    ::setenv("QR_REGISTRY_ROOT", root_->make("registry").c_str(), 1);
    fs::reload_drive_map();
    data_folder_ = drive_path(home_ + "/Data") + "\\";
    ASSERT_EQ(OpenTablesUI(data_folder_.c_str()), 0);
    ASSERT_EQ(selection::OpenCheckboxTable("C:\\unused"), 0);
    ASSERT_EQ(QueryBackupTableUI(".NOT.DELETED().AND.ACTIVITY = 0", nullptr), 0);
    Backup row{};
    while (GetQueryResultsBackupUI(row) == 1) {
      set_key_ = row.REC_ID;
      set_path_ = row.BKPSET_PTH;
      max_sequence_ = row.MAX_SEQ_NO;
    }
    ASSERT_EQ(set_key_.size(), 8u);
  }

  static void TearDownTestSuite() {
    CloseVersionTables();
    CloseTablesUI();
    selection::CloseCheckboxTable();
    root_.reset();
  }

  static void write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static inline std::unique_ptr<qr::testing::temp_folder> root_;
  static inline std::string home_, data_folder_, set_key_, set_path_;
  static inline int max_sequence_ = 0;
};

}  // namespace qr::desktop::testing
