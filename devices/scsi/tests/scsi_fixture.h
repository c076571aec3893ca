#pragma once
// Test fixture for the SCSI device objects: emulated devices on an otherwise empty machine,
// and named objects (hardware and reservation tables) in a namespace of the test's own.

#include <sys/stat.h>
#include <unistd.h>

#include "devices/scsi/regparm.h"
#include "platform/fs/drive_map.h"
#include "platform/scsi/tests/emulated_fixture.h"

namespace qr::test {

class ScsiDevices : public scsi::test::EmulatedBus {
 protected:
  void SetUp() override {
    EmulatedBus::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string space = "s" + std::to_string(getpid()) + "." + info->test_suite_name() +
                              "." + info->name();
    ::setenv("QR_OBJECT_NAMESPACE", space.c_str(), 1);
    ::unsetenv("SCSITRACE");
    reload_environment_switches();
    // A user's own drive tables lie in the user's state folder: the test's, not the machine's.
    ::setenv("XDG_STATE_HOME", root_.make("state").c_str(), 1);
    // Tables and parameter files others may write are never read: the files the tests make are
    // their owner's alone, whatever umask the tests were started with.
    kept_umask_ = ::umask(022);
  }
  void TearDown() override {
    if (!tables_.empty()) {
      ::unsetenv("QR_DRIVES");
      fs::reload_drive_map();
      ::unsetenv("qtc_master");
      ::unsetenv("qtc_user");
    }
    ::unsetenv("QR_OBJECT_NAMESPACE");
    ::unsetenv("SCSITRACE");
    ::unsetenv("XDG_STATE_HOME");
    ::umask(kept_umask_);
    EmulatedBus::TearDown();
  }
  void set_trace(const char* name) {
    ::setenv("SCSITRACE", name, 1);
    reload_environment_switches();
  }
  // Drive C: becomes a fresh folder holding the drive tables, named through qtc_master and
  // qtc_user, so that no test reads or writes the tables of the machine.
  void map_tables() {
    tables_ = root_.make("tables");
    ::setenv("QR_DRIVES", ("C=" + tables_).c_str(), 1);
    fs::reload_drive_map();
    ::setenv("qtc_master", "C:\\", 1);
    ::setenv("qtc_user", "C:\\", 1);
    reload_environment_switches();
  }
  // A tape drive folder with an empty tape.
  std::string tape(const std::string& name, std::vector<std::string> settings = {}) {
    settings.insert(settings.begin(), "type=tape");
    const std::string folder = device(name, settings);
    std::ofstream(folder + "/medium.tap");
    return folder;
  }

  std::string tables_;
  mode_t kept_umask_ = 022;
};

}  // namespace qr::test
