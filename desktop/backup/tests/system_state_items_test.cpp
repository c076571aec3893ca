/*
 * Checks which system state components are listed for a given plugin table, platform number and
 * QRWPF setting. A helper builds a two-entry table with the system state plugin in the second
 * slot, so a lookup has to go past the first. The component cases vary the option bytes, and the
 * last test alters the table itself to make the plugin disappear.
 */
#include "desktop/backup/system_state_items.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qr::desktop {
namespace {

_QR_PLUGINS plugins_with(const std::vector<unsigned char>& options) {
  _QR_PLUGINS p{};
  p.numplugins = 2;
  std::strcpy(p.name[0], "$lgc$");
  std::strcpy(p.id[0], "$lgc$legacy://");
  std::strcpy(p.name[1], "$sys$");
  std::strcpy(p.id[1], "$sys$sysstate://");
  // The vector's size alone sets how many bytes are copied, so it must fit in one opts entry; the
  // bytes after it stay zero from the initialization.
  std::memcpy(p.opts[1], options.data(), options.size());
  return p;
}

std::vector<std::string> texts(const std::vector<system_state_entry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.text);
  return out;
}

// The first option byte bounds how many of the following flags are read: {1, 1, 1} yields one
// component although two flags are set, and a count of 60 still yields no more than the table
// holds. The same two set flags give four entries on platform 2 but two on platform 1.
TEST(SystemStateItems, Components) {
  const struct {
    const char* title;
    std::vector<unsigned char> options;
    int platform;
    const char* qrwpf;
    std::vector<std::string> expected;
  } cases[] = {
      {"every component on the NT platform",
       {6, 1, 1, 1, 1, 1, 1},
       2,
       nullptr,
       {"Active Directory", "Boot Files", "Certificate Services",
        "COM+ Class Registration Database", "Cluster Service", "Performance Monitor Configuration",
        "Registry", "SysVol"}},
      {"only those reported",
       {6, 0, 0, 1, 0, 1, 0},
       2,
       nullptr,
       {"Boot Files", "COM+ Class Registration Database", "Performance Monitor Configuration",
        "Registry"}},
      {"another platform has no boot files",
       {6, 0, 0, 1, 0, 1, 0},
       1,
       nullptr,
       {"COM+ Class Registration Database", "Registry"}},
      {"a shorter count", {1, 1, 1}, 2, nullptr, {"Active Directory"}},
      {"a count beyond the table",
       {60, 1, 1, 1, 1, 1, 1, 1, 1},
       1,
       nullptr,
       {"Active Directory", "Certificate Services", "COM+ Class Registration Database",
        "Cluster Service", "Registry", "SysVol"}},
      {"QRWPF on", {0}, 1, "on", {"Windows Protected Files"}},
      {"QRWPF ONLY", {0}, 1, "ONLY", {"Windows Protected Files"}},
      {"QRWPF off", {0}, 1, "off", {}},
      {"QRWPF O", {0}, 1, "O", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(texts(system_state_entries(plugins_with(c.options), c.platform, c.qrwpf)),
              c.expected);
  }
}

TEST(SystemStateItems, WithoutThePlugin) {
  _QR_PLUGINS p = plugins_with({6, 1, 1, 1, 1, 1, 1});
  EXPECT_TRUE(has_system_state_plugin(p));
  // The second entry's text is still in place, but the count now ends before it, and even QRWPF
  // "ON" adds nothing without the plugin.
  p.numplugins = 1;
  EXPECT_FALSE(has_system_state_plugin(p));
  EXPECT_TRUE(system_state_entries(p, 2, "ON").empty());
  p.numplugins = -5;
  EXPECT_FALSE(has_system_state_plugin(p));
  // An id that fills its field without a terminator is compared within the field.
  p = plugins_with({0});
  std::memset(p.id[1], 'x', sizeof p.id[1]);
  EXPECT_FALSE(has_system_state_plugin(p));
}

}  // namespace
}  // namespace qr::desktop
