#pragma once
// Each test gets its own machine: drive C: in a temporary folder, the program folder
// (QR_HOME) on it, a registry root and the user's state folder, so nothing touches the real
// ones.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::desktop {

class DesktopFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    drive_ = root_.make("c");
    program_ = root_.make("c/prog");
    registry_ = root_.make("registry");
    state_ = root_.make("c/state");
    ::setenv("QR_DRIVES", ("C=" + drive_).c_str(), 1);
    ::setenv("QR_REGISTRY_ROOT", registry_.c_str(), 1);
    ::setenv("QR_HOME", program_.c_str(), 1);
    ::setenv("XDG_STATE_HOME", state_.c_str(), 1);
    fs::reload_drive_map();
  }
  void TearDown() override {
    for (const char* name : {"QR_DRIVES", "QR_REGISTRY_ROOT", "QR_HOME", "XDG_STATE_HOME"})
      ::unsetenv(name);
    fs::reload_drive_map();
  }

  static void write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string read(const std::string& path) { return qr::testing::read_file(path); }
  static unsigned mode_of(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
  }

  qr::testing::temp_folder root_;
  std::string drive_, program_, registry_, state_;
};

}  // namespace qr::desktop
