// The read-ahead pool on its own: bodies come back whole and in order, a file that cannot be
// read is left to the job thread, skipped bodies are dropped, and a stopped body still closes
// as a whole gzip member.
#include "engine/item/body_read_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "foundation/dir_scan.h"
#include "foundation/gzip_stream.h"
#include "foundation/results.h"
#include "foundation/tests/memory_stream.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::engine {
namespace {

class BodyReadAheadTest : public ::testing::Test {
 protected:
  // A file of `size` bytes of text that compresses (to about half with `letters`, far more
  // without); its path.
  unistr make_file(const std::string& name, size_t size, bool letters = false) {
    std::string text;
    std::mt19937 draw{unsigned(size)};
    for (size_t i = 0; text.size() < size; ++i)
      text += letters ? std::string(1, char('a' + draw() % 26)) : "line " + std::to_string(i % 977) + "\n";
    text.resize(size);
    std::ofstream(folder_.path() + "/" + name, std::ios::binary) << text;
    contents_[name] = text;
    return unistr((folder_.path() + "/" + name).c_str());
  }

  // The whole body, and whether it was read without failure.
  static std::string drain(prepared_body& body) {
    std::string bytes;
    prepared_body::piece piece;
    while (body.next(piece)) bytes.append(piece.bytes.begin(), piece.bytes.end());
    return bytes;
  }

  // The data of one gzip member; `whole` says whether it ended cleanly.
  static std::string inflated(const std::string& member, bool& whole) {
    qr::testing::memory_stream source;
    source.set_source(member);
    gzip_stream gz;
    gz.open(&source, "r");
    std::string out;
    char chunk[4096];
    for (size_t n; (n = gz.read(chunk, sizeof chunk)) > 0;) out.append(chunk, n);
    whole = !gz.failed();
    gz.close();
    return out;
  }

  qr::testing::temp_folder folder_;
  std::map<std::string, std::string> contents_;
};

TEST_F(BodyReadAheadTest, BodiesComeBackInOrderAsTheirFilesCompressed) {
  body_read_ahead pool(3, true);
  const size_t sizes[] = {100, 700, 300000, 1000000, 5000};
  std::vector<unistr> paths;
  // Queued as one batch: the workers set out on all of them at start().
  pool.hold();
  for (size_t i = 0; i < std::size(sizes); ++i) {
    const std::string name = "f" + std::to_string(i);
    paths.push_back(make_file(name, sizes[i]));
    pool.queue(paths.back(), unistr(name.c_str()), sizes[i]);
  }
  pool.start();
  for (size_t i = 0; i < std::size(sizes); ++i) {
    const auto body = pool.take(paths[i], sizes[i]);
    ASSERT_NE(body, nullptr) << i;
    ASSERT_TRUE(body->wait_ready());
    const std::string bytes = drain(*body);
    EXPECT_FALSE(body->read_failed());
    const std::string& text = contents_["f" + std::to_string(i)];
    // Small files are stored as they are, the rest as one gzip member each.
    ASSERT_EQ(body->compressed(), sizes[i] >= 512) << i;
    if (!body->compressed()) {
      EXPECT_EQ(bytes, text);
      continue;
    }
    bool whole = false;
    EXPECT_EQ(inflated(bytes, whole), text) << i;
    EXPECT_TRUE(whole) << i;
  }
}

TEST_F(BodyReadAheadTest, OnlyQueuedFilesOfTheirSizeAreServedAndSkippedOnesAreDropped) {
  body_read_ahead pool(2, true);
  const unistr a = make_file("a", 4000), b = make_file("b", 4000), c = make_file("c", 4000);
  const unistr missing((folder_.path() + "/missing").c_str());
  pool.queue(a, unistr("a"), 4000);
  pool.queue(missing, unistr("missing"), 10);
  pool.queue(b, unistr("b"), 4000);
  pool.queue(c, unistr("c"), 4000);
  EXPECT_EQ(pool.take(unistr((folder_.path() + "/other").c_str()), 4000), nullptr);
  // A file that cannot be opened is left to the job thread, which reports it.
  const auto gone = pool.take(missing, 10);
  ASSERT_NE(gone, nullptr);
  EXPECT_FALSE(gone->wait_ready());
  // "a" was queued before it and is dropped; a size other than the queued one is no match.
  EXPECT_EQ(pool.take(a, 4000), nullptr);
  EXPECT_EQ(pool.take(b, 3999), nullptr);
  const auto body = pool.take(c, 4000);
  ASSERT_NE(body, nullptr);
  ASSERT_TRUE(body->wait_ready());
  bool whole = false;
  EXPECT_EQ(inflated(drain(*body), whole), contents_["c"]);
  EXPECT_TRUE(whole);
}

TEST_F(BodyReadAheadTest, AStoppedBodyIsAShorterWholeMember) {
  body_read_ahead pool(1, true);
  // Far more compressed data than the pieces in flight hold: the worker waits for the reader.
  const size_t size = 8'000'000;
  const unistr big = make_file("big", size, true);
  pool.queue(big, unistr("big"), size);
  const auto body = pool.take(big, size);
  ASSERT_NE(body, nullptr);
  ASSERT_TRUE(body->wait_ready());
  std::string bytes;
  prepared_body::piece piece;
  ASSERT_TRUE(body->next(piece));
  bytes.append(piece.bytes.begin(), piece.bytes.end());
  body->stop();
  while (body->next(piece)) bytes.append(piece.bytes.begin(), piece.bytes.end());
  bool whole = false;
  const std::string text = inflated(bytes, whole);
  EXPECT_TRUE(whole);
  EXPECT_LT(text.size(), size);
  EXPECT_EQ(text, contents_["big"].substr(0, text.size()));
}

// The access time of a host file, in seconds.
time_t accessed_seconds(const unistr& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.str().c_str(), &st), 0);
  return st.st_atim.tv_sec;
}

TEST_F(BodyReadAheadTest, WorkersPutBackTheAccessTimesOfWhatTheyRead) {
  // Access times older than the write time: reading moves them (even under relatime).
  const time_t old_access = 1'000'000'000;
  std::vector<unistr> paths;
  std::vector<datetime> listed;
  std::vector<file_info> found;
  for (const char* name : {"read", "skipped", "later"}) {
    paths.push_back(make_file(name, 70000));
    const timespec times[2] = {{old_access, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, paths.back().str().c_str(), times, 0), 0);
    dir_scan scan;
    ASSERT_EQ(scan.first(paths.back()), result_ok);
    listed.push_back(scan.info().accessed);
    found.push_back(scan.info());
  }
  {
    body_read_ahead pool(2, true);
    for (size_t i = 0; i < paths.size(); ++i) pool.queue(paths[i], unistr("f"), 70000, listed[i]);
    const auto body = pool.take(paths[0], 70000);
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->wait_ready());
    drain(*body);
    EXPECT_TRUE(body->access_put_back(listed[0]));
    EXPECT_FALSE(body->access_put_back(datetime()));
    // Putting the access time back moved the file's change time, but after the worker took
    // what the file was once read: the file did not change while it was read. Another write
    // time than the scan found says it changed before.
    EXPECT_FALSE(body->changed_while_read(found[0]));
    file_info other = found[0];
    set_stamp(other.modified, stamp_file_time(other.modified) + 10'000'000);
    EXPECT_TRUE(body->changed_while_read(other));
    // "skipped" is dropped unclaimed, "later" claimed and given up: whatever a worker read of
    // them, it put their times back.
    const auto later = pool.take(paths[2], 70000);
    ASSERT_NE(later, nullptr);
    later->abandon();
  }
  for (const unistr& path : paths) EXPECT_EQ(accessed_seconds(path), old_access) << path.str();
}

}  // namespace
}  // namespace qr::engine
