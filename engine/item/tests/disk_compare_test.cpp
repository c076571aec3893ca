// disk_compare against files on disk: data equal to the file, or differing in its first or
// last byte, or in its length by one byte, around the edges of the pieces it reads, and fed in
// stretches that do not line up with those pieces.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/item/disk_compare.h"

namespace qr::engine::testing {
namespace {

constexpr size_t piece = disk_compare::piece;

struct compare_case {
  const char* name;
  size_t size;       // of the data
  long length_diff;  // the file's length beside the data's
  long flipped;      // the file's byte that differs: its offset, -1 for none
  bool same;
};

const compare_case compare_cases[] = {
    {"Empty", 0, 0, -1, true},
    {"EmptyDataOneByteFile", 0, 1, -1, false},
    {"Small", 1000, 0, -1, true},
    {"OnePiece", piece, 0, -1, true},
    {"OnePieceAndOneByte", piece + 1, 0, -1, true},
    {"SeveralPieces", 3 * piece + 777, 0, -1, true},
    {"FirstByteDiffers", 3 * piece + 777, 0, 0, false},
    {"LastByteDiffers", 3 * piece + 777, 0, 3 * piece + 776, false},
    {"LastByteOfAPieceDiffers", 3 * piece + 777, 0, piece - 1, false},
    {"FirstByteOfAPieceDiffers", 3 * piece + 777, 0, 2 * piece, false},
    {"FileOneByteShorter", 3 * piece + 777, -1, -1, false},
    {"FileOneByteLonger", 3 * piece + 777, 1, -1, false},
    {"FileOnePieceShorter", 2 * piece, -long(piece), -1, false},
    {"FileOneByteBeyondAPiece", piece, 1, -1, false},
    {"SmallFileLonger", 1000, 5, -1, false},
};

class DiskCompare : public ::testing::TestWithParam<compare_case> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qr-disk-compare-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // A file of `bytes`, open for reading.
  int open_file(const std::vector<uint8_t>& bytes) {
    const std::string path = folder_ + "/file";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }

  std::string folder_;
};

INSTANTIATE_TEST_SUITE_P(Cases, DiskCompare, ::testing::ValuesIn(compare_cases),
                         [](const ::testing::TestParamInfo<compare_case>& c) {
                           return std::string(c.param.name);
                         });

TEST_P(DiskCompare, FindsWhatDiffers) {
  const compare_case& c = GetParam();
  std::vector<uint8_t> data(c.size);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31 + i / 251);
  std::vector<uint8_t> file = data;
  file.resize(size_t(long(file.size()) + c.length_diff), 0x5a);
  if (c.flipped >= 0) file[size_t(c.flipped)] ^= 0x01;
  // Stretches of a prime length, so they straddle the pieces read from the disk.
  for (const size_t stretch : {size_t(32768), size_t(65521), data.size() + 1}) {
    SCOPED_TRACE(stretch);
    const int fd = open_file(file);
    ASSERT_GE(fd, 0);
    disk_compare disk(fd);
    bool same = true;
    for (size_t at = 0; at < data.size(); at += stretch)
      same = disk.same(data.data() + at, std::min(stretch, data.size() - at)) && same;
    same = disk.at_end() && same;
    ::close(fd);
    EXPECT_EQ(same, c.same);
  }
}

TEST(DiskCompareMissing, AFileThatIsNotThereEqualsNoDataOnly) {
  disk_compare nothing(-1);
  EXPECT_TRUE(nothing.at_end());
  disk_compare some(-1);
  const uint8_t byte = 0;
  EXPECT_FALSE(some.same(&byte, 1));
  EXPECT_FALSE(some.at_end());
}

}  // namespace
}  // namespace qr::engine::testing
