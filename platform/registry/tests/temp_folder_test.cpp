// The tests' temporary folder goes with everything in it, and with nothing outside it: links a
// test leaves behind point at places whose access other users rely on.

#include "platform/registry/tests/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

namespace qr::testing {
namespace {

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(TempFolder, RemovalLeavesWhatItsLinksPointAtAlone) {
  temp_folder outside;
  const std::string target = outside.make("shared");
  ::chmod(target.c_str(), 0755);
  auto folder = std::make_unique<temp_folder>();
  const std::string locked = folder->make("locked");
  std::filesystem::create_directory_symlink(target, folder->path() + "/link");
  std::filesystem::create_directory_symlink(target, locked + "/deeper-link");
  ::chmod(locked.c_str(), 0500);
  const std::string path = folder->path();
  folder.reset();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(mode_of(target), 0755u);
}

}  // namespace
}  // namespace qr::testing
