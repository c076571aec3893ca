#pragma once
// Test fixture for the SCSI device objects: emulated devices on an otherwise empty machine,
// and named objects (hardware and reservation tables) in a namespace of the test's own.

#include <unistd.h>

#include "devices/scsi/regparm.h"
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
  }
  void TearDown() override {
    ::unsetenv("QR_OBJECT_NAMESPACE");
    ::unsetenv("SCSITRACE");
    EmulatedBus::TearDown();
  }
  void set_trace(const char* name) {
    ::setenv("SCSITRACE", name, 1);
    reload_environment_switches();
  }
  // A tape drive folder with an empty tape.
  std::string tape(const std::string& name, std::vector<std::string> settings = {}) {
    settings.insert(settings.begin(), "type=tape");
    const std::string folder = device(name, settings);
    std::ofstream(folder + "/medium.tap");
    return folder;
  }
};

}  // namespace qr::test
