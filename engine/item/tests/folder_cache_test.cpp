// The folder kept between restored files: taken only for a file of that same folder, and,
// once reached, still naming that folder whatever is renamed or planted in its path later.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine/item/confined_folder.h"
#include "engine/item/folder_cache.h"
#include "engine/item/tests/item_fixture.h"

namespace qr::engine::testing {
namespace {

namespace fsys = std::filesystem;

class FolderCacheTest : public ItemTest {
 protected:
  static restore_place placed(const char* item) {
    restore_place place;
    EXPECT_EQ(place_item(unistr(item), "", place), place_ok) << item;
    return place;
  }
  // The inode of the folder `item` opens to, through the cache; 0 when it is refused.
  ino_t folder_of(const char* item) {
    confined_folder folder;
    if (folder.open(placed(item), true, &cache_) != fs::ok) return 0;
    struct stat st;
    return ::fstat(folder.fd(), &st) == 0 ? st.st_ino : 0;
  }
  static ino_t inode(const std::string& host) {
    struct stat st;
    return ::lstat(host.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  folder_cache cache_;
};

TEST_F(FolderCacheTest, KeepsTheFolderReachedAndNothingPlantedLater) {
  const ino_t b = folder_of("C:\\a\\b\\x.txt");
  ASSERT_NE(b, 0u);
  EXPECT_EQ(b, inode(c_host() + "/a/b"));

  // The folder moves and a link to the outside takes its name: the next file of that folder
  // still goes into the folder reached, never through the link.
  fsys::rename(c_host() + "/a/b", c_host() + "/a/moved");
  fsys::create_directory_symlink(outside_host(), c_host() + "/a/b");
  EXPECT_EQ(folder_of("C:\\a\\b\\y.txt"), b);

  // Another folder is walked to; coming back walks again and refuses the link.
  EXPECT_EQ(folder_of("C:\\a\\c.txt"), inode(c_host() + "/a"));
  EXPECT_EQ(folder_of("C:\\a\\b\\z.txt"), 0u);
  EXPECT_FALSE(fsys::exists(outside_host() + "/z.txt"));
}

TEST_F(FolderCacheTest, TakesOnlyTheSameFolderUnderTheSameRoot) {
  const restore_place file = placed("C:\\a\\b\\x.txt");
  confined_folder folder;
  ASSERT_EQ(folder.open(file, true, &cache_), fs::ok);
  for (const char* other : {"C:\\a\\x.txt", "C:\\a\\b\\c\\x.txt", "C:\\a\\bb\\x.txt", "D:\\a\\b\\x.txt"})
    EXPECT_EQ(cache_.reuse(placed(other)), nullptr) << other;
  const shared_folder again = cache_.reuse(placed("C:\\a\\b\\other.txt"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->fd(), folder.fd());
  cache_.forget();
  EXPECT_EQ(cache_.reuse(file), nullptr);
  // The folder stays open for whoever still holds it.
  struct stat st;
  EXPECT_EQ(::fstat(again->fd(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
}  // namespace qr::engine::testing
