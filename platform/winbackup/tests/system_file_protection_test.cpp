// The protected-file list: empty by default, filled directly or from its state folder.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/registry/tests/temp_folder.h"
#include "platform/winbackup/system_file_protection.h"

namespace qr::winbackup {
namespace {

TEST(SystemFileProtection, ProtectsOnlyListedFiles) {
  set_protected_files({});
  EXPECT_FALSE(is_file_protected(u"C:\\WINDOWS\\system32\\kernel32.dll"));

  qr::testing::temp_folder state;
  EXPECT_TRUE(load_protected_files(state.path()));  // no file: the empty list
  std::ofstream(state.path() + "/" + protected_files_name) << "C:\\Windows\\System32\\kernel32.dll\r\n\r\n";
  ASSERT_TRUE(load_protected_files(state.path()));
  EXPECT_TRUE(is_file_protected(u"c:/windows/system32/KERNEL32.DLL"));
  EXPECT_FALSE(is_file_protected(u"C:\\Windows\\System32\\user32.dll"));
  set_protected_files({});
  EXPECT_FALSE(is_file_protected(u"C:\\Windows\\System32\\kernel32.dll"));
}

}  // namespace
}  // namespace qr::winbackup
