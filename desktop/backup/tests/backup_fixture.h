#pragma once
// A machine of its own for each test: drive C: on a temporary folder, a removable drive D:
// without its medium, a CD drive E:, a share when asked, a home and state folder on C:, and
// the selection tables opened in that state folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"
#include "selection/qrselection.h"

namespace qr::desktop::testing {

class backup_fixture : public ::testing::Test {
 protected:
  void SetUp() override { map_drives(false); }
  void TearDown() override {
    for (const char* name : {"QR_DRIVES", "XDG_STATE_HOME", "HOME", "XDG_DOCUMENTS_DIR",
                             "XDG_CONFIG_HOME", "QR_REGISTRY_ROOT"})
      ::unsetenv(name);
    fs::reload_drive_map();
  }

  // Maps the drives (and the share \\srv\share when `share`) and opens the tables.
  void map_drives(bool share) {
    c_ = root_.make("c");
    d_ = root_.make("d");
    e_ = root_.make("e");
    home_ = root_.make("c/home/ann");
    std::string drives =
        "C=" + c_ + ";D=" + d_ + ",type=removable,label=USB,medium=0;E=" + e_ + ",type=cdrom";
    if (share) drives += ";\\\\srv\\share=" + root_.make("s");
    ::setenv("QR_DRIVES", drives.c_str(), 1);
    ::setenv("QR_REGISTRY_ROOT", root_.make("registry").c_str(), 1);
    ::setenv("XDG_STATE_HOME", root_.make("c/state").c_str(), 1);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", root_.make("c/config").c_str(), 1);
    ::unsetenv("XDG_DOCUMENTS_DIR");
    fs::reload_drive_map();
    ASSERT_EQ(selection::OpenCheckboxTable("C:\\unused"), 0);
    ASSERT_EQ(selection::ClearTable(0), 1);
  }

  std::string make(const std::string& relative) const { return root_.make(relative); }
  static void write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }

  qr::testing::temp_folder root_;
  std::string c_, d_, e_, home_;
};

}  // namespace qr::desktop::testing
