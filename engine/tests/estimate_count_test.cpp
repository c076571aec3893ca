#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>

#include "engine/backup_watchers.h"
#include "platform/fs/attribute_store.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/tests/drive_fixture.h"

namespace qr::engine {
namespace {

namespace fsys = std::filesystem;

// The estimate counts the files below a pattern and their bytes, in every folder below but
// those reached through a link (which counts as a file, as the backup stores it), and with the
// archived-only rule only the files whose bit is set.
class EstimateCount : public fs::DriveFixture {
 protected:
  void SetUp() override {
    DriveFixture::SetUp();
    fsys::create_directories(c_ + "/data/sub/deeper");
    write(c_ + "/data/a.txt", "abc");
    write(c_ + "/data/b.txt", "abcde");
    write(c_ + "/data/sub/c.txt", "abcdefg");
    write(c_ + "/data/sub/deeper/d.txt", "abcdefghijk");
    // Stored as a link of its own, the three bytes of its target's name.
    fsys::create_directory_symlink("sub", c_ + "/data/linked");
    // Its archive bit cleared, as a backup leaves it.
    ASSERT_EQ(fs::write_attributes(c_ + "/data/b.txt", fs::attr_normal), fs::ok);
  }
};

TEST_F(EstimateCount, CountsWhatTheBackupWouldWalk) {
  struct Case {
    const char16_t* pattern;
    bool archived_only;
    int64_t files, bytes;
  } cases[] = {
      {u"C:\\data\\*.*", false, 5, 29},
      {u"C:\\data\\*.*", true, 4, 24},
      {u"C:\\data\\sub\\*.*", false, 2, 18},
      {u"C:\\data\\a.txt", false, 1, 3},
      {u"C:\\missing\\*.*", false, 0, 0},
  };
  for (const Case& c : cases) {
    int64_t files = 0, bytes = 0;
    const std::atomic<bool> done{false};
    count_tree(unistr(c.pattern), c.archived_only, done, files, bytes);
    EXPECT_EQ(files, c.files) << unistr(c.pattern).str() << " " << c.archived_only;
    EXPECT_EQ(bytes, c.bytes) << unistr(c.pattern).str() << " " << c.archived_only;
  }
}

TEST_F(EstimateCount, GivesUpOnceTheBackupIsDone) {
  int64_t files = 0, bytes = 0;
  const std::atomic<bool> done{true};
  count_tree(unistr(u"C:\\data\\*.*"), false, done, files, bytes);
  EXPECT_EQ(files, 0);
  EXPECT_EQ(bytes, 0);
}

}  // namespace
}  // namespace qr::engine
