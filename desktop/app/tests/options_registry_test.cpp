/*
 * Checks that an options record survives the trip through the registry, and when its mail settings
 * count as complete. LoadDefaultOptions looks in the user's key first, then in the machine's, then
 * falls back to a default. SaveDefaultOptions writes to the user's key, so the tests plant machine
 * values by hand through a registry key. Saving also puts the mail password into a separate
 * secrets file and, when given them, stores the device table and the Windows base.
 */
#include "desktop/app/options_registry.h"

#include <filesystem>

#include "desktop/app/registry_key.h"
#include "desktop/app/tests/desktop_fixture.h"

namespace qr::desktop {
namespace {

class OptionsRegistryTest : public DesktopFixture {
 protected:
  static CRegistryKey key(reg::hive root) { return CRegistryKey(root, options_key, true); }
  // Dr_Bck is set to 1 first so that a 0 afterwards proves the load itself wrote the field.
  static OptionsRecord loaded() {
    OptionsRecord o;
    o.Dr_Bck = 1;
    LoadDefaultOptions(o);
    return o;
  }
};

TEST_F(OptionsRegistryTest, FreshUserGetsTheDefaultsAndChangesNothing) {
  const OptionsRecord o = loaded();
  EXPECT_EQ(o.Backup_Type, 0);
  EXPECT_EQ(o.Defa_Bck_Dest_Type, 1);
  EXPECT_EQ(o.Defa_Bck_Dest_Device, "Disk");
  EXPECT_EQ(o.Defa_Bck_Dest_Path, "C:");
  EXPECT_EQ(o.Defa_Bck_Dest_Path_Disk, "C:");
  EXPECT_EQ(o.Restore_Tmp_Loc, "C:");
  EXPECT_EQ(o.Wiz_Defa_Bck_Dest_Path, "C:");
  EXPECT_EQ(o.Wiz_Defa_Bck_Dest_Device, "Disk");
  EXPECT_EQ(o.Restore_File_Exist, 1216);
  EXPECT_EQ(o.Restore_Place, 1220);
  EXPECT_EQ(o.Log_Write_Opt, 3);
  EXPECT_EQ(o.Log_Notify_Opt, 3);
  EXPECT_EQ(o.Chunk_Size, 500);
  EXPECT_EQ(o.Compress_Files, 1);
  EXPECT_EQ(o.Backup_Verify, 1);
  EXPECT_EQ(o.Backup_ACL, 1);
  EXPECT_EQ(o.Restore_ACL, 1);
  EXPECT_EQ(o.Partial_Bck, 1);
  EXPECT_EQ(o.Excl_Defa_Filter, 1);
  EXPECT_EQ(o.Virus_Action, 1278);
  EXPECT_EQ(o.Retries, 1);
  EXPECT_EQ(o.Timeout_Interval, 5);
  EXPECT_EQ(o.Start_Wiz_Mode, 1);
  EXPECT_EQ(o.Dr_Bck, 0);
  EXPECT_TRUE(o.Excl_Exts.empty());
  EXPECT_FALSE(o.EmailComplete);
  // Reading created no key, not even an empty hive file.
  EXPECT_TRUE(std::filesystem::is_empty(registry_));
}

// The choice is made value by value, not key by key: Chunk_Size comes from the user as 640, not
// 700, yet the machine's Log_Write_Opt of 2 still comes through.
TEST_F(OptionsRegistryTest, UserValueOverridesMachineValue) {
  const CRegistryKey machine = key(reg::hive::local_machine);
  ASSERT_TRUE(machine.WriteDword("Settings\\Operations", "Chunk_Size", 700));
  ASSERT_TRUE(machine.WriteString("Settings\\Email", "SMTP_Host", "mail.example"));
  ASSERT_TRUE(machine.WriteDword("Settings\\Logs", "Log_Write_Opt", 2));
  const CRegistryKey user = key(reg::hive::current_user);
  ASSERT_TRUE(user.WriteDword("Settings\\Operations", "Chunk_Size", 640));
  ASSERT_TRUE(user.WriteString("Settings\\Email", "SMTP_Host", "smtp.user.example"));

  const OptionsRecord o = loaded();
  EXPECT_EQ(o.Chunk_Size, 640);
  EXPECT_EQ(o.SMTP_Host, "smtp.user.example");
  EXPECT_EQ(o.Log_Write_Opt, 2);  // only the machine sets it
  EXPECT_EQ(o.Log_Notify_Opt, 3);  // nobody does
}

TEST_F(OptionsRegistryTest, SavingWritesTheUsersKeyOnly) {
  OptionsRecord o = loaded();
  o.Chunk_Size = 123;
  // The device table is saved to a file of its own, DevInfo.set, which must be open to the owner
  // alone.
  DeviceSettingsTable devices = empty_device_table();
  devices[1].free_mb = 77;
  ASSERT_TRUE(SaveDefaultOptions(o, nullptr, &devices));
  EXPECT_EQ(mode_of(state_ + "/quorkeeper/DevInfo.set"), 0600u);
  EXPECT_EQ(key(reg::hive::current_user).ReadDword("Settings\\Operations", "Chunk_Size", 0), 123u);
  EXPECT_FALSE(std::filesystem::exists(registry_ + "/HKEY_LOCAL_MACHINE.reg"));
}

TEST_F(OptionsRegistryTest, EverySavedFieldComesBack) {
  OptionsRecord o = loaded();
  o.Wiz_Defa_Bck_Dest_Device = "Tape";
  o.Wiz_Defa_Bck_Dest_Type = device_tape;
  // Values with backslashes, equals signs and semicolons are used because such characters can
  // clash with the marks a text format puts around names and values.
  o.Defa_Bck_Dest_Path = "D:\\backups";
  o.Bck_Run_Before = "echo a=b; echo c";
  o.Virus_Action = virus_ignore;
  o.Restore_Registry = 1;
  o.Run_Cleanup = 1;
  o.Email_Send_To = "ann@example.org";
  o.Email_Passwd = "s3cret=";
  o.Excl_Exts = {"*.tmp_Temporary files", "*.bak_Backup copies", "~*_Office locks"};
  ASSERT_TRUE(SaveDefaultOptions(o));
  // The whole record is compared, so a field missing from the save or the load shows up once its
  // value differs from the default.
  EXPECT_EQ(loaded(), o);
}

TEST_F(OptionsRegistryTest, ExcludedExtensionsKeepTheirOrder) {
  const std::vector<std::vector<std::string>> lists = {
      {"*.tmp_Temporary files", "*.bak_Backup copies", "*.$$$_Work files"},
      {},
      {"only_one"},
      {"", "middle empty", ""},
  };
  // The lists share one registry, so each save must replace the one before: the empty list has to
  // wipe three entries, and the last list must come back as three although two of them are empty.
  for (const auto& list : lists) {
    OptionsRecord o = loaded();
    o.Excl_Exts = list;
    ASSERT_TRUE(SaveDefaultOptions(o));
    EXPECT_EQ(loaded().Excl_Exts, list);
  }
  const CRegistryKey user = key(reg::hive::current_user);
  OptionsRecord o = loaded();
  o.Excl_Exts = {"a_1", "b_2"};
  ASSERT_TRUE(SaveDefaultOptions(o));
  // Each entry ends in a semicolon, the last one too, and the count is stored beside the list.
  EXPECT_EQ(user.ReadString("Settings\\Filters", "Excl_Exts", ""), "a_1;b_2;");
  EXPECT_EQ(user.ReadDword("Settings\\Filters", "Filt_Num", 0), 2u);
}

TEST_F(OptionsRegistryTest, ExcludedExtensionsWithoutCountGiveEveryEntry) {
  const CRegistryKey machine = key(reg::hive::local_machine);
  ASSERT_TRUE(machine.WriteString("Settings\\Filters", "Excl_Exts", "*.tmp_T;*.bak_B;"));
  // With no count anywhere the semicolons alone decide, and the one at the end adds no empty third
  // entry.
  EXPECT_EQ(loaded().Excl_Exts, (std::vector<std::string>{"*.tmp_T", "*.bak_B"}));
  // The count and the list come from one key: a user's count never cuts the machine's list.
  ASSERT_TRUE(key(reg::hive::current_user).WriteDword("Settings\\Filters", "Filt_Num", 1));
  EXPECT_EQ(loaded().Excl_Exts.size(), 2u);
  ASSERT_TRUE(machine.WriteDword("Settings\\Filters", "Filt_Num", 1));
  EXPECT_EQ(loaded().Excl_Exts, std::vector<std::string>{"*.tmp_T"});
}

TEST_F(OptionsRegistryTest, MailPasswordIsASecretValue) {
  OptionsRecord o = loaded();
  o.Email_Passwd = "hunter2-password";
  ASSERT_TRUE(SaveDefaultOptions(o));
  const std::string hive = registry_ + "/HKEY_CURRENT_USER.reg";
  const std::string secrets = registry_ + "/HKEY_CURRENT_USER.secrets.reg";
  EXPECT_EQ(read(hive).find("hunter2"), std::string::npos);
  EXPECT_EQ(read(hive).find("Email_Passwd"), std::string::npos);
  EXPECT_EQ(mode_of(secrets), 0600u);
  EXPECT_EQ(loaded().Email_Passwd, "hunter2-password");

  // A plain value an older writer left behind is read, and saving moves it to the secrets.
  ASSERT_TRUE(key(reg::hive::current_user).WriteString("Settings\\Email", "Email_Passwd", "old"));
  EXPECT_EQ(loaded().Email_Passwd, "old");
  // Loading first carries the old password into the record; the save then removes the plain value
  // from the hive.
  ASSERT_TRUE(SaveDefaultOptions(loaded()));
  EXPECT_EQ(read(hive).find("Email_Passwd"), std::string::npos);
  EXPECT_EQ(loaded().Email_Passwd, "old");
}

TEST_F(OptionsRegistryTest, WindowsBaseRoundTrips) {
  std::string base;
  OptionsRecord o;
  LoadDefaultOptions(o, &base);
  // Nothing is saved yet, so this is the default: the windows folder inside the program folder, as
  // a drive path.
  EXPECT_EQ(base, "C:\\prog\\windows");
  const std::string changed = "C:\\WINNT";
  ASSERT_TRUE(SaveDefaultOptions(o, &changed));
  LoadDefaultOptions(o, &base);
  EXPECT_EQ(base, changed);
}

// One change to a complete record, and whether it still counts as complete afterwards. A plain
// function pointer is enough because the lambdas capture nothing.
struct mail_case {
  const char* what;
  void (*change)(OptionsRecord&);
  bool complete;
};

TEST(CheckEmailSettingsTest, CompletenessRule) {
  // Up to 5 retries pass, -1 included, and a timeout passes from 1 to 30, both ends tried. User
  // name and password matter only when SMTP_Auth is on.
  const mail_case cases[] = {
      {"complete", [](OptionsRecord&) {}, true},
      {"retries 5", [](OptionsRecord& o) { o.Retries = 5; }, true},
      {"retries 6", [](OptionsRecord& o) { o.Retries = 6; }, false},
      {"retries -1", [](OptionsRecord& o) { o.Retries = -1; }, true},
      {"timeout 0", [](OptionsRecord& o) { o.Timeout_Interval = 0; }, false},
      {"timeout 1", [](OptionsRecord& o) { o.Timeout_Interval = 1; }, true},
      {"timeout 30", [](OptionsRecord& o) { o.Timeout_Interval = 30; }, true},
      {"timeout 31", [](OptionsRecord& o) { o.Timeout_Interval = 31; }, false},
      {"no recipient", [](OptionsRecord& o) { o.Email_Send_To.clear(); }, false},
      {"no sender", [](OptionsRecord& o) { o.Email_Sender.clear(); }, false},
      {"no sender name", [](OptionsRecord& o) { o.Email_Sender_Name.clear(); }, false},
      {"no host", [](OptionsRecord& o) { o.SMTP_Host.clear(); }, false},
      {"no copy recipient", [](OptionsRecord& o) { o.Email_Send_CC.clear(); }, true},
      {"auth, no password", [](OptionsRecord& o) { o.SMTP_Auth = 1; o.Email_Passwd.clear(); }, false},
      {"auth, no user", [](OptionsRecord& o) { o.SMTP_Auth = 1; o.Email_User_Nm.clear(); }, false},
      {"auth, both", [](OptionsRecord& o) { o.SMTP_Auth = 1; }, true},
      {"no auth, no password", [](OptionsRecord& o) { o.Email_Passwd.clear(); }, true},
  };
  for (const mail_case& c : cases) {
    // A new record per case keeps one change from reaching the next. Retries, Timeout_Interval and
    // SMTP_Auth keep the record's own starting values, so those have to pass for the unchanged
    // case to hold.
    OptionsRecord o;
    o.Email_Send_To = "to@example.org";
    o.Email_Send_CC = "cc@example.org";
    o.Email_Sender = "from@example.org";
    o.Email_Sender_Name = "Backup";
    o.SMTP_Host = "smtp.example.org";
    o.Email_User_Nm = "ann";
    o.Email_Passwd = "pw";
    c.change(o);
    EXPECT_EQ(CheckEmailSettings(o), c.complete) << c.what;
  }
}

}  // namespace
}  // namespace qr::desktop
