// Hive maps: the text the backup writes, and which maps read back from a set are used.

#include <gtest/gtest.h>

#include <vector>

#include "plugins/sysstate/hive_map.h"

namespace qr::sysstate {
namespace {

// Checks the map text in both directions: hive_map_text writes root, key and file names from one
// number, and read_hive_map accepts only text that agrees with the map's own file name. Number 3
// gives QOR00003 and BAK00003, so it must be read under the name QOR00003.MAP.
TEST(HiveMap, TheBackupWritesThreeCrLfLines) {
  EXPECT_EQ(hive_map_text("HKEY_LOCAL_MACHINE", "SOFTWARE", 3),
            "[HKEY_LOCAL_MACHINE]\r\nSOFTWARE=QOR00003\r\nBAK00003\r\n");
  // Numbers are padded to five digits but not cut to five, so a sixth digit is kept.
  EXPECT_EQ(hive_work_name(123456), "QOR123456");
  std::string reason;
  const auto map = read_hive_map("QOR00003.MAP", hive_map_text("HKEY_USERS", "S-1-5-18", 3), reason);
  ASSERT_TRUE(map) << reason;
  EXPECT_EQ(map->root, "HKEY_USERS");
  EXPECT_EQ(map->subkey, "S-1-5-18");
  EXPECT_EQ(map->work_name, "QOR00003");
  EXPECT_EQ(map->old_name, "BAK00003");
}

TEST(HiveMap, MapsNotInTheBackupsFormAreRefused) {
  struct refused_case {
    const char* what;
    const char* name;
    const char* text;
  };
  // Names read from a set are held to the exact form, since a path inside one could point outside
  // the intended folder. Internal agreement is not enough: QORabc matches its file name and its
  // BAK name, yet is refused because abc is no number.
  const std::vector<refused_case> cases = {
      {"replaced name with a path", "QOR00003.MAP", "[HKEY_USERS]\r\nX=QOR00003\r\n..\\..\\boot\\BAK00003\r\n"},
      {"replaced name of another number", "QOR00003.MAP", "[HKEY_USERS]\r\nX=QOR00003\r\nBAK00004\r\n"},
      {"key path", "QOR00003.MAP", "[HKEY_LOCAL_MACHINE]\r\nSOFTWARE\\Classes=QOR00003\r\nBAK00003\r\n"},
      {"dot key", "QOR00003.MAP", "[HKEY_LOCAL_MACHINE]\r\n..=QOR00003\r\nBAK00003\r\n"},
      {"empty key", "QOR00003.MAP", "[HKEY_LOCAL_MACHINE]\r\n=QOR00003\r\nBAK00003\r\n"},
      {"work file of another map", "QOR00003.MAP", "[HKEY_USERS]\r\nX=QOR00009\r\nBAK00003\r\n"},
      {"unknown root", "QOR00003.MAP", "[HKEY_CLASSES_ROOT]\r\nX=QOR00003\r\nBAK00003\r\n"},
      {"recovery map", "DR.MAP", "Path:\"C:\\WINDOWS\\system32\\Config\\SOFTWARE\"=QOR00000\r\n"},
      {"map name not numbered", "QORabc.MAP", "[HKEY_USERS]\r\nX=QORabc\r\nBAKabc\r\n"},
      {"no third line", "QOR00003.MAP", "[HKEY_USERS]\r\nX=QOR00003\r\n"},
      {"a fourth line", "QOR00003.MAP", "[HKEY_USERS]\r\nX=QOR00003\r\nBAK00003\r\nmore\r\n"},
  };
  for (const refused_case& c : cases) {
    std::string reason;
    EXPECT_FALSE(read_hive_map(c.name, c.text, reason)) << c.what;
    // A refusal must also give its reason.
    EXPECT_FALSE(reason.empty()) << c.what;
  }
}

}  // namespace
}  // namespace qr::sysstate
