#pragma once
// A fresh per-user state folder for each test (XDG_STATE_HOME in a temporary folder), the
// selection tables opened in it, and small helpers that add rows and read them back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qr::selection::testing {

class selection_test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& work() const { return work_; }
  std::filesystem::path state_folder() const { return work_ / "state" / "quorkeeper"; }
  // The Windows path (C:\...) of a host path under the work folder.
  static std::string windows_path(const std::filesystem::path& host);

  // AddFilesRecord of an ordinary folder or file on `table`; the result.
  static int add(const std::string& path, bool folder, int table = 0, uint32_t handle = 0,
                 int wanted = 1, int not_selectable = 0);
  static int state_of(const std::string& path, int table = 0);

  // Runs /usr/bin/python3 with the arguments; its output, or false when it failed.
  static bool run_python(const std::vector<std::string>& args, std::string& output);

 private:
  std::filesystem::path work_;
};

}  // namespace qr::selection::testing
