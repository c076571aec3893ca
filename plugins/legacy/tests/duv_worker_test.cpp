// The hand-over between the reading worker and the listing thread.

#include "plugins/legacy/duv_worker.h"

#include <gtest/gtest.h>

#include "plugins/legacy/legacy_errors.h"
#include "plugins/legacy/tests/duv_fixture.h"

namespace qr::legacyset {
namespace {

using testing::make_fixture;

TEST(DuvWorker, RunIdComesFromTheVolumeAndAStopMidSetReturns) {
  const auto f = make_fixture("dos");
  ASSERT_EQ(duv_init("/nonexistent-index"), 0);
  ASSERT_EQ(duv_start_thread(f.set_path), 0);
  // The creation stamp of the writer's volume, with no other volumes passed over.
  EXPECT_EQ(duv_unique_id(), 0x42A59603u);
  duv_entry e;
  ASSERT_TRUE(duv_next_file(e));
  EXPECT_EQ(e.root, "C:\\");
  EXPECT_EQ(e.directory, "DOCS");
  EXPECT_EQ(e.leaf, "README.TXT");
  EXPECT_EQ(e.depth, 2);
  EXPECT_EQ(e.size, 3u);
  EXPECT_EQ(e.times[0].substr(0, 19), "2003-05-02T14:24:02");
  // The worker waits with the next parcel; stopping must not wait for the consumer.
  duv_stop();
  EXPECT_TRUE(duv_thread_done());
}

TEST(DuvWorker, FilesWhoseDataIsNotTakenArePassedOver) {
  const auto f = make_fixture("compressed");
  ASSERT_EQ(duv_init("/nonexistent-index"), 0);
  ASSERT_EQ(duv_start_thread(f.set_path), 0);
  duv_entry e;
  std::vector<std::string> names;
  while (duv_next_file(e)) names.push_back(e.leaf);
  duv_stop();
  EXPECT_EQ(names, (std::vector<std::string>{"README.TXT", "EMPTY.DAT", "TEXT.TXT", "BIG.BIN"}));
  EXPECT_EQ(duv_last_error(), 0);
}

TEST(DuvWorker, ATruncatedSetEndsTheWalkInsideAFile) {
  const auto f = make_fixture("damaged_truncated");
  ASSERT_EQ(duv_init("/nonexistent-index"), 0);
  ASSERT_EQ(duv_start_thread(f.set_path), 0);
  duv_entry e;
  uint64_t total = 0;
  while (duv_next_file(e)) {
    for (duv_get_chunk(e); e.chunk_length != 0; duv_get_chunk(e)) total += e.chunk_length;
  }
  duv_stop();
  EXPECT_GT(total, 0u);
  EXPECT_EQ(duv_last_error(), err_read);
}

}  // namespace
}  // namespace qr::legacyset
