#pragma once
// A test fixture whose drives C: and D: are fresh temporary folders, with a registry of its
// own, so file-layer tests never touch the real machine.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::fs {

class DriveFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = root_.make("c");
    d_ = root_.make("d");
    ::setenv("QR_REGISTRY_ROOT", root_.make("registry").c_str(), 1);
    set_drives("");
  }
  void TearDown() override {
    ::unsetenv("QR_DRIVES");
    ::unsetenv("QR_REGISTRY_ROOT");
  }
  // C: and D: plus `more` entries of QR_DRIVES.
  void set_drives(const std::string& more) {
    const std::string list = "C=" + c_ + ";D=" + d_ + (more.empty() ? "" : ";" + more);
    ::setenv("QR_DRIVES", list.c_str(), 1);
    reload_drive_map();
  }
  static void write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }

  qr::testing::temp_folder root_;
  std::string c_, d_;
};

}  // namespace qr::fs
