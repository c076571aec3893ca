// A file whose Linux name is not UTF-8 goes through a set and back under the same bytes: the
// set holds its Windows form (each such byte as U+DC80 plus the byte), and the restore writes
// the original name again.

#include <filesystem>

#include "engine/item/tests/item_fixture.h"
#include "platform/fs/name_mapping.h"

namespace qr::engine::testing {
namespace {

TEST_F(ItemTest, UndecodableNameRestoresByteIdentical) {
  const std::string name = "bad\377\376.bin";
  const std::string windows = "C:\\data\\" + fs::to_utf8(fs::windows_name(name));
  const std::vector<uint8_t> bytes = pattern_bytes(40000, 7);
  write_host_file(c_host() + "/data/" + name, bytes);
  ASSERT_NO_FATAL_FAILURE(backup({windows}));
  EXPECT_FALSE(job_.item_errors_seen) << ::testing::PrintToString(messages());

  params_.alt_path = "D:\\restored";
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore));
  const std::string restored = d_host() + "/restored/data/" + name;
  ASSERT_TRUE(std::filesystem::exists(restored)) << ::testing::PrintToString(messages());
  EXPECT_EQ(read_host_file(restored), bytes);
  EXPECT_FALSE(job_.item_errors_seen) << ::testing::PrintToString(messages());

  // In place, over the deleted original.
  std::filesystem::remove(c_host() + "/data/" + name);
  params_.alt_path.clear();
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore));
  EXPECT_EQ(read_host_file(c_host() + "/data/" + name), bytes);
}

}  // namespace
}  // namespace qr::engine::testing
