// The ring buffer between the disc's data and the drive.
#include "disc/track_buffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <future>
#include <thread>

#include "disc/tests/memory_source.h"

namespace qr::disc::testing {
namespace {

std::string pattern(size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = char(i * 131 + (i >> 9));
  return out;
}

// Takes everything out in pieces of `piece` bytes.
std::string drain(CTrackBuffer& ring, size_t piece) {
  std::string out;
  std::vector<uint8_t> chunk(piece);
  for (size_t n; (n = ring.Get(chunk.data(), piece)) > 0;)
    out.append(reinterpret_cast<char*>(chunk.data()), n);
  return out;
}

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

TEST(TrackBuffer, WriterSizesGiveTheThreshold) {
  memory_source source("");
  CTrackBuffer ring;
  ASSERT_TRUE(ring.Init(&source, CTrackBuffer::writer_capacity, CTrackBuffer::writer_unit,
                        CTrackBuffer::writer_percent));
  EXPECT_EQ(3355443u, ring.Threshold());
  EXPECT_FALSE(ring.Init(nullptr, 4096, 1024, 80));
  EXPECT_FALSE(ring.Init(&source, 4096, 8192, 80));
  EXPECT_FALSE(ring.Init(&source, 4096, 1024, 101));
}

TEST(TrackBuffer, EveryByteComesOutInOrderThroughAWrappingRing) {
  // Sizes that do not divide each other, so reads and writes wrap at odd places.
  for (const size_t total : {size_t(0), size_t(1), size_t(100000), size_t(1 << 20) + 77}) {
    const std::string bytes = pattern(total);
    memory_source source(bytes);
    CTrackBuffer ring;
    ASSERT_TRUE(ring.Init(&source, 50000, 3000, 80));
    ASSERT_TRUE(ring.Start());
    EXPECT_TRUE(drain(ring, 7001) == bytes) << total;
    ring.Stop();
    EXPECT_FALSE(ring.HasError());
    EXPECT_EQ(1, source.closes);
  }
}

TEST(TrackBuffer, NothingComesOutBeforeTheThresholdOrTheEnd) {
  // 1 MiB, and exactly the threshold, do not pass 80 percent of 4 MiB: the first bytes wait
  // until the fill thread has read the whole source.
  for (const size_t total : {size_t(1) << 20, size_t(3355443)}) {
    memory_source source(pattern(total));
    CTrackBuffer ring;
    ASSERT_TRUE(ring.Init(&source, CTrackBuffer::writer_capacity, CTrackBuffer::writer_unit,
                          CTrackBuffer::writer_percent));
    ASSERT_TRUE(ring.Start());
    std::vector<uint8_t> chunk(65536);
    EXPECT_EQ(65536u, ring.Get(chunk.data(), 65536));
    EXPECT_EQ(double(total), source.BytesDelivered());
    EXPECT_EQ(1, source.closes);
    ring.Stop();
  }
  // Past the threshold the writer starts while the source is still being read.
  memory_source big(pattern(8u << 20));
  CTrackBuffer ring;
  ASSERT_TRUE(ring.Init(&big, CTrackBuffer::writer_capacity, CTrackBuffer::writer_unit,
                        CTrackBuffer::writer_percent));
  ASSERT_TRUE(ring.Start());
  std::vector<uint8_t> chunk(65536);
  EXPECT_EQ(65536u, ring.Get(chunk.data(), 65536));
  EXPECT_EQ(0, big.closes);
  ring.Stop();
}

TEST(TrackBuffer, TheLastGetsAreShortThenZeroAndAStartServesAgain) {
  memory_source source(pattern(10000));
  CTrackBuffer ring;
  ASSERT_TRUE(ring.Init(&source, 65536, 4096, 80));
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(ring.Start());
    uint8_t chunk[6000];
    EXPECT_EQ(6000u, ring.Get(chunk, 6000));
    EXPECT_EQ(4000u, ring.Get(chunk, 6000));
    EXPECT_EQ(0u, ring.Get(chunk, 6000));
  }
  EXPECT_EQ(2, source.opens);
  ring.Stop();
}

TEST(TrackBuffer, FailuresOfTheSourceSetTheErrorFlag) {
  memory_source refuses(pattern(1000));
  refuses.refuse_open = true;
  CTrackBuffer ring;
  ASSERT_TRUE(ring.Init(&refuses, 65536, 4096, 80));
  ASSERT_TRUE(ring.Start());
  uint8_t chunk[4096];
  EXPECT_EQ(0u, ring.Get(chunk, sizeof chunk));
  ring.Stop();
  EXPECT_TRUE(ring.HasError());

  memory_source stops(pattern(100000));
  stops.stop_after = 8192;
  ASSERT_TRUE(ring.Init(&stops, 65536, 4096, 80));
  ASSERT_TRUE(ring.Start());
  EXPECT_EQ(8192u, drain(ring, 1000).size());
  ring.Stop();
  EXPECT_TRUE(ring.HasError());
}

TEST(TrackBuffer, StopEndsAFillerWaitingForSpace) {
  memory_source source(pattern(1 << 20));
  CTrackBuffer ring;
  ASSERT_TRUE(ring.Init(&source, 16384, 4096, 80));
  ASSERT_TRUE(ring.Start());
  uint8_t chunk[1000];
  EXPECT_EQ(1000u, ring.Get(chunk, sizeof chunk));
  // The ring is full and nobody reads: the filler waits in Put until the stop.
  ring.Stop();
  EXPECT_EQ(1, source.closes);
  EXPECT_LT(source.BytesDelivered(), double(1 << 20));
}

TEST(TrackBuffer, AWaitingReaderSleeps) {
  memory_source source(pattern(1 << 20));
  source.hold();
  CTrackBuffer ring;
  ASSERT_TRUE(ring.Init(&source, 65536, 4096, 80));
  ASSERT_TRUE(ring.Start());
  auto reader = std::async(std::launch::async, [&] {
    uint8_t chunk[4096];
    const double before = thread_cpu_seconds();
    const size_t n = ring.Get(chunk, sizeof chunk);
    return std::make_pair(n, thread_cpu_seconds() - before);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  source.release();
  const auto [n, cpu] = reader.get();
  EXPECT_EQ(4096u, n);
  // A reader that spun would have burnt the whole 300 ms.
  EXPECT_LT(cpu, 0.1);
  ring.Stop();
}

}  // namespace
}  // namespace qr::disc::testing
