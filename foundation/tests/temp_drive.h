#pragma once
// A test fixture whose drive C: is a fresh temporary folder, with helpers to put and get
// whole files in it by their name below the folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::testing {

class temp_drive_test : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QR_DRIVES", ("C=" + root_.path()).c_str(), 1);
    fs::reload_drive_map();
  }
  void TearDown() override {
    ::unsetenv("QR_DRIVES");
    fs::reload_drive_map();
  }

  std::string host(const std::string& name) const { return root_.path() + "/" + name; }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(host(name), std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) const { return read_file(host(name)); }

  temp_folder root_;
};

}  // namespace qr::testing
