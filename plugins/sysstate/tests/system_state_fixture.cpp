/*
 * Builds and dismantles the simulated computer that a system-state test runs on. SetUp extends the
 * catalogue fixture with the job's engine tables, environment variables pointing at temporary
 * folders, and reset process-wide state; TearDown puts back the directory, components and
 * variables before the base class finishes. Within a test, two helpers shape that computer through
 * Netlogon's registry value and files on drive C:.
 */
#include "plugins/sysstate/tests/system_state_fixture.h"

#include <cstdlib>
#include <fstream>

#include "platform/fs/name_mapping.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/reg_value.h"
#include "platform/winbackup/provider_root.h"
#include "plugins/sysstate/outside_components.h"
#include "plugins/sysstate/sysstate_entry.h"
#include "plugins/sysstate/tests/recording_engine.h"

namespace qr::sysstate::testing {

void SystemStateTest::SetUp() {
  CatalogTest::SetUp();
  ASSERT_NO_FATAL_FAILURE(open_engine("5f3a9c01", true));
  std::filesystem::create_directories(home());
  ::setenv("QR_HOME", home().c_str(), 1);
  ::setenv(winbackup::root_variable, providers().c_str(), 1);
  ::unsetenv("QRWPF");
  // Must be read before the change below, as TearDown returns to it.
  previous_directory_ = std::filesystem::current_path();
  std::filesystem::current_path(home());
  components() = outside_components{};
  backup_pause() = std::chrono::milliseconds(0);
  reset_engine();
}

void SystemStateTest::TearDown() {
  // The working directory belongs to the whole process, so the next test would otherwise start
  // inside this one's home.
  std::filesystem::current_path(previous_directory_);
  components() = outside_components{};
  ::unsetenv("QR_HOME");
  ::unsetenv(winbackup::root_variable);
  ::unsetenv("QRWPF");
  CloseTablesEngine();
  CatalogTest::TearDown();
}

void SystemStateTest::set_sysvol(const char* windows_path) {
  reg::key parameters;
  ASSERT_EQ(
      reg::key::create(reg::hive::local_machine,
                       u"SYSTEM\\CurrentControlSet\\Services\\Netlogon\\Parameters", parameters),
      reg::result::ok);
  if (windows_path == nullptr)
    parameters.delete_value(u"SysVol");
  else
    ASSERT_EQ(parameters.set_value(u"SysVol", reg::value::text(fs::from_utf8(windows_path))),
              reg::result::ok);
}

void SystemStateTest::write(const std::string& relative, const std::string& bytes) {
  const std::filesystem::path p = drive() / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace qr::sysstate::testing
