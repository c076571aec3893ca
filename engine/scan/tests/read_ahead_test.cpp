// Bodies read and compressed ahead on worker threads make the very set the job thread makes
// on its own: the same bytes, plain and enciphered, over a tree of every kind of file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/item/body_read_ahead.h"
#include "engine/scan/tests/scan_fixture.h"

namespace qr::engine::testing {
namespace {

namespace fsys = std::filesystem;

void write(const std::string& path, const std::string& bytes) {
  fsys::create_directories(fsys::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string text_of(size_t size, unsigned seed) {
  static const char* const words[] = {"backup ", "set ", "member ", "deflate ", "window ", "tape "};
  std::mt19937 random(seed);
  std::string out;
  while (out.size() < size) out += words[random() % 6];
  out.resize(size);
  return out;
}

std::string noise_of(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = char(random());
  return out;
}

size_t first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return at;
}

class ReadAheadTest : public ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    const std::string data = c_host() + "/Data";
    // Sizes around the chunk, the piece and the compression threshold; big files span many
    // pieces, so a worker runs ahead of the writer and waits for it.
    const size_t sizes[] = {1, 511, 512, 4095, 32767, 32768, 32769, 131073, 700000, 2500000};
    unsigned seed = 1;
    for (size_t size : sizes) {
      write(data + "/text/t" + std::to_string(size) + ".txt", text_of(size, seed++));
      write(data + "/noise/n" + std::to_string(size) + ".bin", noise_of(size, seed++));
      write(data + "/zeros/z" + std::to_string(size), std::string(size, '\0'));
    }
    // Enough small files that the folder's listing is read on several threads and more of
    // them are queued than a worker's share.
    for (int i = 0; i < 100; ++i)
      write(data + "/many/f" + std::to_string(i), text_of(600 + 97 * i, seed++));
    // A file with an access list of its own: workers capture descriptors as the job thread does.
    ASSERT_EQ(std::system(("setfacl -m u:65534:rw " + data + "/text/t4095.txt").c_str()), 0);
    write(data + "/empty.txt", "");
    fsys::create_symlink(data + "/empty.txt", data + "/link");
    write(data + "/skip.tmp", text_of(5000, seed++));
    params_.inclusions = {"C:\\Data"};
    params_.default_exclusions = {"*.tmp"};
    write_script("<C_ checked=\"1\">C:</C_>", "");
  }

  // The set as the job thread makes it alone, and as it makes it with `workers` workers.
  std::vector<uint8_t> set_made_with(unsigned workers) {
    std::unique_ptr<body_read_ahead> pool;
    if (workers > 0) pool = std::make_unique<body_read_ahead>(workers, params_.compress_files);
    job_.read_ahead = pool.get();
    backup();
    job_.read_ahead = nullptr;
    return device_.bytes;
  }

  void expect_same_set_for_any_workers() {
    // The first listing and reading of the tree may move access times of folders and links,
    // which the set records (files get theirs put back); after it they stay.
    set_made_with(0);
    const std::vector<uint8_t> alone = set_made_with(0);
    ASSERT_GT(alone.size(), 1000u);
    for (unsigned workers : {1u, 4u}) {
      const std::vector<uint8_t> pooled = set_made_with(workers);
      ASSERT_EQ(pooled.size(), alone.size()) << workers << " workers";
      EXPECT_EQ(first_difference(pooled, alone), alone.size()) << workers << " workers";
    }
  }
};

TEST_F(ReadAheadTest, CompressedSetIsTheSameWithWorkers) { expect_same_set_for_any_workers(); }

TEST_F(ReadAheadTest, StoredSetIsTheSameWithWorkers) {
  params_.compress_files = false;
  expect_same_set_for_any_workers();
}

TEST_F(ReadAheadTest, EncipheredSetIsTheSameWithWorkers) {
  key_ = "read-ahead key";
  expect_same_set_for_any_workers();
}

// The files a backup reads are left as they were: it reads them without moving their access
// times, so it puts none back, and their change times, which tell a change the next backup
// takes, do not move either. (Putting an access time back moves the change time.)
TEST_F(ReadAheadTest, ReadingLeavesEveryFilesTimesAsTheyWere) {
  struct times {
    timespec accessed, changed;
  };
  const auto times_of = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return times{st.st_atim, st.st_ctim};
  };
  std::vector<std::string> files;
  for (const auto& entry : fsys::recursive_directory_iterator(c_host() + "/Data"))
    if (entry.is_regular_file() && !entry.is_symlink()) files.push_back(entry.path().string());
  ASSERT_GT(files.size(), 100u);
  for (unsigned workers : {0u, 2u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    // Access times older than the write times: a read moves them, even under relatime.
    std::vector<times> before;
    for (const std::string& file : files) {
      const timespec old_access[2] = {{1'000'000'000, 0}, {0, UTIME_OMIT}};
      ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old_access, AT_SYMLINK_NOFOLLOW), 0);
      before.push_back(times_of(file));
    }
    set_made_with(workers);
    for (size_t i = 0; i < files.size(); ++i) {
      const times after = times_of(files[i]);
      EXPECT_EQ(after.accessed.tv_sec, before[i].accessed.tv_sec) << files[i];
      EXPECT_EQ(after.changed.tv_sec, before[i].changed.tv_sec) << files[i];
      EXPECT_EQ(after.changed.tv_nsec, before[i].changed.tv_nsec) << files[i];
    }
  }
}

}  // namespace
}  // namespace qr::engine::testing
