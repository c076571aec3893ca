#include "foundation/byte_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <numeric>
#include <string>
#include <vector>

#include "foundation/stream_reader.h"
#include "foundation/tests/memory_stream.h"
#include "foundation/wstring_stream.h"

namespace qr {
namespace {

using qr::testing::memory_stream;

// Bytes 0, 1, 2, ... (mod 251, so that runs of buffers never repeat alike).
std::string counting(size_t n, size_t from = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((from + i) % 251);
  return s;
}

std::string read_some(byte_stream& s, size_t n) {
  std::string out(n, '\0');
  out.resize(s.read(out.data(), n));
  return out;
}

std::string read_all(byte_stream& s, size_t chunk) {
  std::string all;
  for (std::string piece; !(piece = read_some(s, chunk)).empty();) all += piece;
  return all;
}

// A source whose raw reads answer with the scripted byte counts (each at most what is asked),
// then 0, handing out counting() bytes in order.
class scripted_source : public byte_stream {
 public:
  scripted_source(size_t buffer_size, size_t nodes, std::deque<size_t> answers)
      : byte_stream(buffer_size, nodes), answers_(std::move(answers)) {}
  size_t calls = 0;

 protected:
  int raw_write(const void*, size_t) override { return 0; }
  size_t raw_read(void* buffer, size_t length) override {
    ++calls;
    size_t n = 0;
    if (!answers_.empty()) {
      n = std::min(answers_.front(), length);
      answers_.pop_front();
    }
    const std::string bytes = counting(n, produced_);
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(buffer));
    produced_ += n;
    return n;
  }

 private:
  std::deque<size_t> answers_;
  size_t produced_ = 0;
};

TEST(ByteStreamWrite, RawWritesSeeWholeBuffersThenTheRestAtTheFlush) {
  struct Case {
    size_t buffer, nodes, bytes, chunk;
    std::vector<size_t> before_flush, at_flush;
    size_t limit = 0;  // what one raw write takes (0: a buffer)
  };
  const std::vector<size_t> eight(8, 4096);
  const Case cases[] = {
      {4096, 1, 5000, 5000, {4096}, {904}},
      {4096, 1, 5000, 7, {4096}, {904}},
      {4096, 1, 4096, 4096, {4096}, {}},
      {4096, 8, 7 * 4096 + 1, 1000, {}, {4096, 4096, 4096, 4096, 4096, 4096, 4096, 1}},
      {4096, 8, 8 * 4096, 1000, eight, {}},
      {4096, 8, 8 * 4096 + 10, 8 * 4096 + 10, eight, {10}},   // straight from the caller
      {4096, 8, 17 * 4096, 3 * 4096, [&] { auto v = eight; v.insert(v.end(), eight.begin(), eight.end()); return v; }(), {4096}},
      {512, 1, 0, 1, {}, {}},  // a flush on an empty stream writes nothing
      // Where the writer takes more, buffers that lie one after another go out together.
      {4096, 8, 8 * 4096, 1000, {8 * 4096}, {}, 8 * 4096},
      {4096, 8, 7 * 4096 + 1, 1000, {}, {7 * 4096 + 1}, 8 * 4096},
      {4096, 8, 8 * 4096 + 10, 8 * 4096 + 10, {8 * 4096}, {10}, 8 * 4096},
      {4096, 8, 8 * 4096, 1000, {2 * 4096, 2 * 4096, 2 * 4096, 2 * 4096}, {}, 2 * 4096},
      {4096, 8, 17 * 4096, 3 * 4096, {8 * 4096, 8 * 4096}, {4096}, 8 * 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.buffer << "x" << c.nodes << " " << c.bytes << "/" << c.chunk);
    memory_stream s(c.buffer, c.nodes);
    s.write_limit = c.limit;
    const std::string data = counting(c.bytes);
    for (size_t at = 0; at < data.size(); at += c.chunk)
      EXPECT_EQ(s.write(data.data() + at, std::min(c.chunk, data.size() - at)),
                std::min(c.chunk, data.size() - at));
    EXPECT_EQ(s.write_calls, c.before_flush);
    EXPECT_EQ(s.flush(), 0u);
    std::vector<size_t> all = c.before_flush;
    all.insert(all.end(), c.at_flush.begin(), c.at_flush.end());
    EXPECT_EQ(s.write_calls, all);
    EXPECT_EQ(s.written, data);  // in the order written
  }
}

TEST(ByteStreamWrite, BytesWrittenAfterAFlushFollowTheFlushedOnes) {
  // Also where whole buffers go out together: after a flush the ring starts mid-way, and its
  // buffers run on past its end into its start.
  for (size_t limit : {0u, 48u}) {
    SCOPED_TRACE(limit);
    memory_stream s(16, 3);
    s.write_limit = limit;
    const std::string data = counting(200);
    size_t at = 0;
    for (size_t step : {5u, 20u, 1u, 0u, 40u, 3u, 100u, 31u}) {
      s.write(data.data() + at, step);
      at += step;
      s.flush();
    }
    EXPECT_EQ(at, data.size());
    EXPECT_EQ(s.written, data);
    EXPECT_TRUE(std::all_of(s.write_calls.begin(), s.write_calls.end(),
                            [&](size_t n) { return n <= std::max<size_t>(limit, 16); }));
  }
}

TEST(ByteStreamRead, RefillsDeliverTheSourceInOrderWhateverTheReadSizes) {
  const std::string data = counting(50'000);
  for (size_t nodes : {1u, 3u, 8u}) {
    for (size_t chunk : {1u, 7u, 511u, 512u, 4096u, 5000u, 70'000u}) {
      SCOPED_TRACE(::testing::Message() << nodes << " nodes, chunk " << chunk);
      memory_stream s(512, nodes);
      s.set_source(data);
      EXPECT_EQ(read_all(s, chunk), data);
      // Raw reads ask for whole buffers only.
      for (size_t asked : s.read_calls) EXPECT_EQ(asked, 512u);
    }
  }
}

TEST(ByteStreamRead, ASecondShortAnswerEndsTheStreamForGood) {
  scripted_source s(4096, 1, {100, 0, 500});
  EXPECT_EQ(read_some(s, 1000), counting(100));
  EXPECT_EQ(s.calls, 2u);  // the first short answer is asked once more before giving up
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read_some(s, 1000), "");
  EXPECT_EQ(s.calls, 2u);
  s.reset();  // clears the end: the source is asked again
  EXPECT_EQ(read_some(s, 1000), counting(500, 100));
}

TEST(ByteStreamRead, BytesOfTheLastShortAnswerAreStillDelivered) {
  scripted_source s(64, 1, {64, 10, 20});
  EXPECT_EQ(read_some(s, 74), counting(74));
  EXPECT_EQ(read_some(s, 5), counting(5, 74));  // the second short answer brought 20 bytes
  EXPECT_EQ(read_some(s, 100), counting(15, 79));
  EXPECT_EQ(read_some(s, 100), "");
}

TEST(ByteStreamRead, ASourceThatGoesOnAfterAShortAnswerStaysInOrder) {
  for (size_t nodes : {1u, 2u, 4u}) {
    SCOPED_TRACE(nodes);
    scripted_source s(32, nodes, {32, 32, 5, 32, 32, 32, 7, 32, 0, 0});
    EXPECT_EQ(read_all(s, 9), counting(32 * 6 + 5 + 7));
  }
}

TEST(ByteStreamPeek, PeekedBytesComeBackFirstAndAreNeverLost) {
  memory_stream s(512, 1);
  s.set_source(counting(600));
  char two[2];
  ASSERT_EQ(s.peek(two, 2), 2u);
  EXPECT_EQ(std::string(two, 2), counting(2));
  EXPECT_EQ(read_some(s, 10), counting(10));

  char ten[10];
  ASSERT_EQ(s.peek(ten, 10), 10u);
  ASSERT_EQ(s.peek(ten, 10), 10u);  // peeking again sees the same bytes
  EXPECT_EQ(std::string(ten, 10), counting(10, 10));
  EXPECT_EQ(read_some(s, 3), counting(3, 10));

  // A peek larger than the stack takes only what it can give back.
  std::string big(2000, '\0');
  EXPECT_EQ(s.peek(big.data(), big.size()), 511u);
  EXPECT_EQ(read_all(s, 100), counting(587, 13));
}

TEST(ByteStreamPeek, AOneByteBufferCannotLookAhead) {
  memory_stream s(1, 1);
  s.set_source("abc");
  char c;
  EXPECT_EQ(s.peek(&c, 1), 0u);
  EXPECT_EQ(read_all(s, 2), "abc");
}

TEST(ByteStreamReset, DropsBufferedAndPushedBackData) {
  memory_stream s(8, 1);
  s.set_source(counting(20));
  char c[3];
  s.peek(c, 3);
  s.write("xyz", 3);
  s.reset();
  s.flush();
  EXPECT_EQ(s.written, "");
  EXPECT_EQ(read_some(s, 20), counting(12, 8));  // the first buffer was dropped
}

TEST(WstringStream, HandsOutTheLowByteOfEveryCharacterThenEnds) {
  std::u16string text(3000, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(0x4100 + i % 200 + 32);
  wstring_stream s;
  s.set_text(unistr(std::u16string_view(text)));
  const std::string all = read_all(s, 700);
  ASSERT_EQ(all.size(), 3000u);
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(uint8_t(all[i]), uint8_t(i % 200 + 32));
  EXPECT_EQ(read_some(s, 10), "");
  s.set_text(unistr("again"));
  EXPECT_EQ(read_all(s, 3), "again");
}

TEST(StreamReader, ReadsTheAttachedStreamAsAByteSource) {
  memory_stream inner(4096, 1);
  inner.set_source(counting(5000));
  stream_reader reader;
  EXPECT_EQ(reader.attach(&inner), 0);
  byte_source& source = reader;
  std::string all;
  char buffer[300];
  for (size_t n; (n = source.read(buffer, sizeof buffer)) > 0;) all.append(buffer, n);
  EXPECT_EQ(all, counting(5000));
  char c;
  EXPECT_EQ(reader.write(&c, 1), 1u);  // writing is accepted and goes nowhere
  reader.flush();
  EXPECT_EQ(inner.written, "");

  stream_reader unattached;
  EXPECT_EQ(unattached.read(buffer, sizeof buffer), 0u);
}

}  // namespace
}  // namespace qr
