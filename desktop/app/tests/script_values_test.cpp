/*
 * Checks how PrepareScriptValues turns an options record into the texts and Y/N letters of a job
 * script. Its bool picks the side: true fills the backup values, false the restore values, and the
 * fields of the other side stay as the caller left them. The virus action is filled on both sides.
 */
#include "desktop/app/script_values.h"

#include <gtest/gtest.h>

namespace qr::desktop {
namespace {

TEST(ScriptValues, BackupSide) {
  OptionsRecord o;
  o.Backup_Type = 3;
  o.Chunk_Size = 650;
  o.Secret_Key = "k\n";
  o.Backup_Encrypt_Files = 1;
  o.Excl_Hidden = 1;
  o.Excl_System = 2;  // only 1 counts as on
  o.Virus_Enabled = 1;
  o.Virus_Action = virus_ignore;
  o.Email_Backup_Log = 1;
  ScriptValues v;
  // A marker value: the backup side must not write a restore field.
  v.restore_place = "untouched";
  PrepareScriptValues(o, true, v);
  EXPECT_EQ(v.backup_type, "3");
  EXPECT_EQ(v.chunk_size, "650");
  // The key is written as its characters' decimal codes: k is 107 and the newline 10.
  EXPECT_EQ(v.key, "10710");
  EXPECT_EQ(v.encrypt, 'Y');
  // Eject, compression and verification were not set above, so these letters come from a record
  // left at its defaults.
  EXPECT_EQ(v.eject_backup, 'Y');
  EXPECT_EQ(v.compress, 'Y');
  EXPECT_EQ(v.verify, 'Y');
  EXPECT_EQ(v.exclude_hidden, 'Y');
  EXPECT_EQ(v.exclude_system, 'N');
  EXPECT_EQ(v.exclude_readonly, 'N');
  EXPECT_EQ(v.virus_check, 'Y');
  EXPECT_EQ(v.virus_action, "ignore");
  EXPECT_EQ(v.email_backup_log, 'Y');
  EXPECT_EQ(v.email_restore_log, 'N');
  EXPECT_EQ(v.log_write_opt, 3);
  EXPECT_EQ(v.restore_place, "untouched");
}

TEST(ScriptValues, Keywords) {
  // 4 and -1 are out of range and fall back to 0 instead of reaching the script.
  const std::tuple<int, const char*> types[] = {{0, "0"}, {2, "2"}, {4, "0"}, {-1, "0"}};
  for (const auto& [type, text] : types) {
    OptionsRecord o;
    o.Backup_Type = type;
    ScriptValues v;
    PrepareScriptValues(o, true, v);
    EXPECT_EQ(v.backup_type, text);
  }
  // Option codes on the left, expected keywords on the right; the last row shows that unmatched
  // codes still give a keyword, with orig as the place.
  const std::tuple<int, int, int, const char*, const char*, const char*> restores[] = {
      {1216, 1220, 1278, "norepl", "orig", "skip"},
      {1217, 1221, 1286, "ifolder", "tmploc", "ignore"},
      {1218, 1222, 0, "always", "orig", "none"},
      {0, 0, 1279, "none", "orig", "none"},
  };
  for (const auto& [exists, place, action, e, p, a] : restores) {
    OptionsRecord o;
    o.Restore_File_Exist = exists;
    o.Restore_Place = place;
    o.Virus_Action = action;
    o.Eject_Restore_Media = 0;
    ScriptValues v;
    PrepareScriptValues(o, false, v);
    EXPECT_EQ(v.restore_exists, e);
    EXPECT_EQ(v.restore_place, p);
    EXPECT_EQ(v.virus_action, a);
    EXPECT_EQ(v.eject_restore, 'N');
    EXPECT_EQ(v.backup_type, "");
  }
}

}  // namespace
}  // namespace qr::desktop
