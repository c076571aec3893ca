// The database locations kept in certDBLoc.txt and the restore targets taken from a set.

#include <gtest/gtest.h>

#include "plugins/sysstate/database_locations.h"

namespace qr::sysstate {
namespace {

// Checks that locations survive being written as text and read back, and that the reader refuses
// paths the drive path check rejects. Each line is the type letter followed directly by the path,
// so 'D' and C:\CertLog\CA.edb become DC:\CertLog\CA.edb.
TEST(DatabaseLocations, FolderLocationsAreLetteredAndReadBack) {
  const std::vector<database_location> locations = {{location_log_folder, "C:\\CertLog"},
                                                    {location_checkpoint_folder, "C:\\CertLog"},
                                                    {'D', "C:\\CertLog\\CA.edb"}};
  const std::string text = locations_text(locations);
  EXPECT_EQ(text, "LC:\\CertLog\r\nCC:\\CertLog\r\nDC:\\CertLog\\CA.edb\r\n");
  const auto back = read_locations(text);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 3u);
  EXPECT_EQ((*back)[0].type, 'L');
  EXPECT_EQ((*back)[2].path, "C:\\CertLog\\CA.edb");
}

// Only a whole ".." component is refused, so D:\a..b\x.log passes. A forward slash separates
// components too, which is why C:\a/../b fails, and C:CA.edb fails for lack of a root.
TEST(DatabaseLocations, OnlyAbsoluteDrivePathsWithoutDotDotAreTargets) {
  const struct {
    const char* path;
    bool safe;
  } cases[] = {
      {"C:\\CertLog\\CA.edb", true},  {"D:\\a..b\\x.log", true},
      {"C:\\CertLog\\..\\boot.ini", false}, {"C:\\CertLog\\..", false},
      {"C:\\a/../b", false},          {"CertLog\\CA.edb", false},
      {"\\\\server\\share\\x", false}, {"C:CA.edb", false},
      {"C:\\a\tb", false},             {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_drive_path(c.path), c.safe) << c.path;
  EXPECT_FALSE(read_locations("DC:\\CertLog\\..\\..\\etc\\passwd\r\n"));
  // A type letter with no path after it.
  EXPECT_FALSE(read_locations("D\r\n"));
}

}  // namespace
}  // namespace qr::sysstate
