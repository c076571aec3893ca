/*
 * Tests the registry key wrapper against the fixture's registry folder, where a hive is a .reg
 * file the tests can read back as text. A key opened without the create argument must already
 * exist; with it, the path is made. Reads take a subkey path and a value name and give the
 * caller's default when nothing usable is found, while writes report success as a bool.
 */
#include "desktop/app/registry_key.h"

#include <filesystem>

#include "desktop/app/tests/desktop_fixture.h"

namespace qr::desktop {
namespace {

class RegistryKeyTest : public DesktopFixture {};

TEST_F(RegistryKeyTest, ReadingCreatesNothing) {
  const CRegistryKey missing(reg::hive::local_machine, "SOFTWARE\\Nobody");
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.ReadDword("Settings\\Backup", "Backup_Type", 7), 7u);
  EXPECT_FALSE(missing.WriteDword("Settings\\Backup", "Backup_Type", 1));

  const CRegistryKey key(reg::hive::local_machine, "SOFTWARE\\Quorlith", true);
  ASSERT_TRUE(key.IsOpen());
  // The hive's file is compared whole, so a read that made the missing subkey on its way would
  // show even though it still returned the default.
  const std::string before = read(registry_ + "/HKEY_LOCAL_MACHINE.reg");
  EXPECT_EQ(key.ReadDword("Settings\\Backup", "Backup_Type", 7), 7u);
  EXPECT_EQ(key.ReadString("Settings\\Backup", "Defa_Bck_Dest_Path", "C:"), "C:");
  EXPECT_EQ(read(registry_ + "/HKEY_LOCAL_MACHINE.reg"), before);
  reg::key sub;
  EXPECT_EQ(reg::key::open(reg::hive::local_machine, u"SOFTWARE\\Quorlith\\Settings", sub),
            reg::file_not_found);
}

TEST_F(RegistryKeyTest, WithoutPathStaysClosedUntilOpened) {
  CRegistryKey key;
  EXPECT_FALSE(key.IsOpen());
  EXPECT_FALSE(key.WriteString("", "x", "y"));
  EXPECT_TRUE(key.Open(reg::hive::current_user, "SOFTWARE\\Quorlith\\Quorkeeper", true));
  EXPECT_TRUE(key.WriteString("Settings\\Wizard", "Wiz_Defa_Bck_Dest_Device", "Tape"));
  EXPECT_EQ(key.ReadString("Settings\\Wizard", "Wiz_Defa_Bck_Dest_Device", "Disk"), "Tape");
  // Once closed, the key no longer reaches the stored Tape, so the default comes back.
  key.Close();
  EXPECT_EQ(key.ReadString("Settings\\Wizard", "Wiz_Defa_Bck_Dest_Device", "Disk"), "Disk");
}

TEST_F(RegistryKeyTest, ValuesKeepTheirTypes) {
  const CRegistryKey key(reg::hive::current_user, "SOFTWARE\\Quorlith", true);
  ASSERT_TRUE(key.WriteString("G", "text", "abc"));
  ASSERT_TRUE(key.WriteDword("G", "number", 0xfffffffe));
  reg::key sub;
  ASSERT_EQ(reg::key::open(reg::hive::current_user, u"SOFTWARE\\Quorlith\\G", sub), reg::ok);
  reg::value v;
  ASSERT_EQ(sub.query_value(u"text", v), reg::ok);
  EXPECT_EQ(v.type, reg::type_sz);
  EXPECT_EQ(v.data.size(), 8u);  // the terminator is stored too
  // 0xfffffffe taken as a signed 32-bit number is -2, so the top bit survives the round trip.
  EXPECT_EQ(int32_t(key.ReadDword("G", "number", 0)), -2);

  // A short value of another type is read as a number; a longer one gives the default.
  const uint8_t two[] = {0x34, 0x12};
  ASSERT_EQ(sub.set_value(u"short", reg::value::binary(two, 2)), reg::ok);
  // Low byte first: 34 12 becomes 0x1234, the absent upper bytes counting as zero.
  EXPECT_EQ(key.ReadDword("G", "short", 9), 0x1234u);
  // The text fills 8 bytes, more than the 4 of a number, so 9 is returned.
  EXPECT_EQ(key.ReadDword("G", "text", 9), 9u);
  EXPECT_EQ(key.ReadString("G", "number", "none"), "none");
}

}  // namespace
}  // namespace qr::desktop
