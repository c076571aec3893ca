// A feed holds what was read into it: a small body waits in a chunk of its own size and room
// left unfilled goes to the next feed (a window of many small files would otherwise hold a
// block's room or two for each); a full block waits as it was read.

#include "engine/item/chunk_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qr::engine::testing {
namespace {

std::vector<uint8_t> pattern(size_t length, uint8_t seed) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(seed + i * 7);
  return bytes;
}

TEST(ChunkFeed, ASmallBodyWaitsInAChunkOfItsOwnSizeAndAFullBlockAsRead) {
  constexpr size_t block = 32768;
  const std::vector<uint8_t> small = pattern(100, 1), full = pattern(block, 2);
  chunk_feed feed;
  for (const std::vector<uint8_t>* body : {&small, &full}) {
    uint8_t* const room = feed.room(block);
    ASSERT_NE(room, nullptr);
    std::copy(body->begin(), body->end(), room);
    feed.commit(body->size());
  }
  feed.end();
  EXPECT_EQ(feed.bytes_added(), small.size() + full.size());

  chunk_bytes taken;
  ASSERT_TRUE(feed.take(taken));
  EXPECT_EQ(std::vector<uint8_t>(taken.begin(), taken.end()), small);
  EXPECT_LT(taken.capacity(), block / 2);
  ASSERT_TRUE(feed.take(taken));
  EXPECT_EQ(std::vector<uint8_t>(taken.begin(), taken.end()), full);
  EXPECT_FALSE(feed.take(taken));
  feed.finish();
}

TEST(ChunkFeed, RoomLeftUnfilledWhenTheBodyEndsGoesToTheNextFeed) {
  chunk_feed first;
  uint8_t* const lent = first.room(32768);
  first.end();
  chunk_feed second;
  EXPECT_EQ(second.room(32768), lent);
  second.end();
}

}  // namespace
}  // namespace qr::engine::testing
