// RegServer and UnregServer against a registry root and a configuration folder of the test's
// own: the two application keys and the autostart entry come and go; AppID itself stays.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "monitor/registration.h"
#include "platform/registry/reg_key.h"

namespace qr::monitor {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty directory named after the process id, so test processes running side by
// side don't share keys or entries.
class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("qrmonitor-reg-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left if it ended before
    // TearDown; old keys would otherwise be found.
    fs::remove_all(root_);
    // Only the registry folder is made. The configuration folder is missing on purpose of the test
    // below, where register_monitor must still get its entry written.
    fs::create_directories(root_ / "registry");
    ::setenv("QR_REGISTRY_ROOT", (root_ / "registry").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }
  static bool key_exists(const std::u16string& path) {
    reg::key k;
    return reg::key::open(reg::hive::classes_root, path, k) == reg::ok;
  }
  fs::path root_;
};

TEST_F(Registration, RegServerWritesTheKeysAndTheEntryAndUnregServerRemovesThem) {
  // A space, a percent sign and quotation marks: the characters the Exec line has to quote or
  // escape.
  const std::string program = "/opt/Quor keeper/100% \"sure\"/qrmonitor";
  ASSERT_TRUE(register_monitor(program));
  const std::u16string id_path = std::u16string(u"AppID\\") + application_id;
  reg::key id, exe;
  ASSERT_EQ(reg::key::open(reg::hive::classes_root, id_path, id), reg::ok);
  std::u16string text;
  EXPECT_EQ(id.query_text(u"", text), reg::ok);
  EXPECT_EQ(text, u"QrMonitor");
  ASSERT_EQ(reg::key::open(reg::hive::classes_root, u"AppID\\QrMonitor.EXE", exe), reg::ok);
  // Ties the two keys together: the value under the program's name must be the id that ends
  // id_path.
  EXPECT_EQ(exe.query_text(u"AppID", text), reg::ok);
  EXPECT_EQ(text, application_id);

  EXPECT_EQ(autostart_path(), (root_ / "config/autostart/qrmonitor.desktop").string());
  std::ifstream entry(autostart_path());
  std::stringstream content;
  content << entry.rdbuf();
  // The path is quoted as one argument, with % doubled and each inner quotation mark behind a
  // backslash; /Quiet stays outside as an argument of its own.
  EXPECT_NE(content.str().find("Exec=\"/opt/Quor keeper/100%% \\\"sure\\\"/qrmonitor\" /Quiet\n"),
            std::string::npos)
      << content.str();
  // Searching backwards from position 0 can match only at the very start, so the group header must
  // come first.
  EXPECT_EQ(content.str().rfind("[Desktop Entry]\n", 0), 0u);

  ASSERT_TRUE(unregister_monitor());
  EXPECT_FALSE(key_exists(id_path));
  EXPECT_FALSE(key_exists(u"AppID\\QrMonitor.EXE"));
  EXPECT_TRUE(key_exists(u"AppID"));
  EXPECT_FALSE(fs::exists(autostart_path()));
  // Removing what is not there is no failure.
  EXPECT_TRUE(unregister_monitor());
}

}  // namespace
}  // namespace qr::monitor
