#include "foundation/file_handle.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/aligned_bytes.h"

#include "platform/fs/tests/drive_fixture.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr {
namespace {

using qr::testing::read_file;

class FileHandle : public fs::DriveFixture {
 protected:
  std::string hundred_ = std::string(100, 'o');
};

TEST_F(FileHandle, ModesOpenAsDescribed) {
  struct Case {
    const char* mode;
    bool exists;
    bool opens;
    uint32_t bits;
    bool can_read, can_write;
    const char* after;  // content after writing "0123456789" (when writing works)
  };
  const std::string h = hundred_;
  const std::string overwritten = "0123456789" + h.substr(10);
  const Case cases[] = {
      {"r", false, false, 0, false, false, nullptr},
      {"r", true, true, 1 | 8, true, false, nullptr},
      {"rb", true, true, 1 | 8, true, false, nullptr},
      {"r+", true, true, 1 | 4 | 8, true, false, nullptr},  // still reading only
      {"rt", true, true, 1, true, false, nullptr},
      {"w", false, true, 2 | 8, false, true, "0123456789"},
      {"w", true, true, 2 | 8, false, true, "0123456789"},  // emptied first
      {"wb", true, true, 2 | 8, false, true, "0123456789"},
      {"a", true, true, 2 | 4 | 8, false, true, overwritten.c_str()},  // from position 0
      {"a", false, true, 2 | 4 | 8, false, true, "0123456789"},
      {"w+", true, true, 2 | 4 | 8, false, true, overwritten.c_str()},  // not emptied
      {"w+", false, true, 2 | 4 | 8, false, true, "0123456789"},
      {"+", true, true, 2 | 4 | 8, false, true, overwritten.c_str()},
      {"b", true, false, 0, false, false, nullptr},
      {"", true, false, 0, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.mode << "\" exists " << c.exists);
    const std::string host = d_ + "/f.txt";
    std::filesystem::remove(host);
    if (c.exists) write(host, h);
    file_handle f;
    ASSERT_EQ(f.open(u"D:\\f.txt", c.mode), c.opens ? 0 : -1);
    EXPECT_EQ(f.is_open(), c.opens);
    if (!c.opens) continue;
    EXPECT_EQ(f.mode_bits(), c.bits);
    char buffer[4];
    EXPECT_EQ(f.read(buffer, 1, 4), c.can_read ? 4 : -1);
    EXPECT_EQ(f.has_error(), !c.can_read);
    EXPECT_EQ(f.seek(0, file_handle::from_begin), 0);
    EXPECT_EQ(f.write("0123456789", 2, 5), c.can_write ? 5 : -1);
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(read_file(host), c.after ? std::string(c.after) : h);
  }
}

TEST_F(FileHandle, ReadsTrackPositionEndAndDirection) {
  write(d_ + "/f.bin", "abcdefghij");
  file_handle f;
  ASSERT_EQ(f.open(u"D:\\f.bin", "rb"), 0);
  char buffer[8] = {};
  EXPECT_EQ(f.read(buffer, 3, 2), 2);  // items, not bytes
  EXPECT_EQ(f.position(), 6);
  EXPECT_FALSE(f.at_end());
  EXPECT_EQ(f.last_direction(), file_handle::reading);
  EXPECT_EQ(f.read(buffer, 3, 2), 1);  // 4 bytes left: one whole item
  EXPECT_TRUE(f.at_end());
  EXPECT_EQ(f.position(), 10);
  EXPECT_EQ(f.seek(-3, file_handle::from_end), 0);
  EXPECT_FALSE(f.at_end());
  EXPECT_EQ(f.position(), 7);
  EXPECT_EQ(f.seek(1, file_handle::from_current), 0);
  EXPECT_EQ(f.read(buffer, 1, 8), 2);
  EXPECT_EQ(std::string(buffer, 2), "ij");
  EXPECT_EQ(f.seek(-1, file_handle::from_begin), -1);
  EXPECT_EQ(f.seek(0, 7), -1);
  EXPECT_EQ(f.position(), 10);
  EXPECT_EQ(f.flush(), 0);
  EXPECT_EQ(f.close(), 0);
  EXPECT_EQ(f.close(), -1);
  EXPECT_EQ(f.seek(0, file_handle::from_begin), -1);
  EXPECT_EQ(f.read(buffer, 1, 1), -1);
  EXPECT_EQ(f.flush(), -1);
}

TEST_F(FileHandle, DirectionChangesClearTheLastDirection) {
  file_handle f;
  ASSERT_EQ(f.open(u"D:\\g.bin", "w"), 0);
  EXPECT_EQ(f.last_direction(), file_handle::none);
  f.write("x", 1, 1);
  EXPECT_EQ(f.last_direction(), file_handle::writing);
  char c;
  f.read(&c, 1, 1);  // fails on a write-only file, and still counts as a change
  EXPECT_EQ(f.last_direction(), file_handle::none);
  f.write("y", 1, 1);
  EXPECT_EQ(f.last_direction(), file_handle::writing);
}

TEST_F(FileHandle, FilesBeyondFourGibibytesReadAndSeekWith64BitOffsets) {
  const int64_t big = (int64_t(5) << 30) + 12345;
  {
    std::ofstream(d_ + "/sparse.bin").close();
    ASSERT_EQ(::truncate((d_ + "/sparse.bin").c_str(), off_t(big)), 0);
  }
  // The first mark straddles 4 GiB.
  const int64_t marks[] = {(int64_t(4) << 30) - 2, (int64_t(4) << 30) + 2, (int64_t(4) << 30) + 777, big - 4};
  {
    file_handle f;
    ASSERT_EQ(f.open(u"D:\\sparse.bin", "a"), 0);  // update: kept as it is
    for (int64_t at : marks) {
      ASSERT_EQ(f.seek(at, file_handle::from_begin), 0);
      EXPECT_EQ(f.position(), at);
      EXPECT_EQ(f.write("MARK", 1, 4), 4);
      EXPECT_EQ(f.position(), at + 4);
    }
  }
  file_handle f;
  ASSERT_EQ(f.open(u"D:\\sparse.bin", "r"), 0);
  char buffer[8];
  for (int64_t at : marks) {
    ASSERT_EQ(f.seek(at, file_handle::from_begin), 0);
    ASSERT_EQ(f.read(buffer, 1, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "MARK");
  }
  ASSERT_EQ(f.seek(-4, file_handle::from_end), 0);
  EXPECT_EQ(f.position(), big - 4);
  EXPECT_EQ(f.read(buffer, 1, 8), 4);
  EXPECT_TRUE(f.at_end());
  ASSERT_EQ(f.seek(-(int64_t(1) << 32), file_handle::from_current), 0);
  EXPECT_EQ(f.position(), big - (int64_t(1) << 32));
  ASSERT_EQ(f.read(buffer, 1, 2), 2);
  EXPECT_EQ(std::string(buffer, 2), std::string(2, '\0'));
}

// Whether the file system of `path` reads around the cache at all.
bool reads_directly(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECT);
  if (fd < 0) return false;
  aligned_bytes block = make_aligned_bytes(byte_alignment);
  const bool read = ::read(fd, block.get(), byte_alignment) > 0;
  ::close(fd);
  return read;
}

// Pages of the file the system's cache holds; SIZE_MAX when the file cannot be mapped.
size_t cached_pages(const std::string& path, size_t size) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return SIZE_MAX;
  const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((size + page - 1) / page);
  ::mincore(map, size, in.data());
  ::munmap(map, size);
  return size_t(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
}

TEST_F(FileHandle, ReadsAroundTheCacheGiveTheFilesBytesInAnyPieces) {
  // Three blocks and a bit past a quarter megabyte: the last piece ends short of a block.
  const size_t piece = size_t(256) << 10;
  std::string bytes(3 * piece + 1000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7 + i / 4093) & 0xff);
  const std::string host = d_ + "/set.bin";
  struct Case {
    const char* name;
    int64_t start;      // sought first
    size_t head;        // a first read of this many bytes, before the pieces
    size_t misalign;    // the pieces' buffer starts this far past a boundary
    bool written_out;   // the file's data reached the disk and left the cache before the read
  };
  const Case cases[] = {
      {"whole pieces from the start", 0, 0, 0, true},
      {"a block read first", 0, byte_alignment, 0, true},
      {"a header read first, off the boundaries", 0, 100, 0, true},
      {"from an offset off the boundaries", 1000, 0, 0, true},
      {"into a buffer off the boundaries", 0, 0, 1, true},
      {"data still in the cache, not yet on the disk", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
      if (c.written_out) {
        ::fsync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      }
      ::close(fd);
    }
    file_handle f;
    ASSERT_EQ(f.open(u"D:\\set.bin", "rb"), 0);
    f.read_around_cache();
    ASSERT_EQ(f.seek(c.start, file_handle::from_begin), 0);
    aligned_bytes buffer = make_aligned_bytes(piece + byte_alignment);
    std::string got;
    if (c.head) {
      ASSERT_EQ(f.read(buffer.get(), 1, c.head), int64_t(c.head));
      got.append(reinterpret_cast<char*>(buffer.get()), c.head);
    }
    for (int64_t n; (n = f.read(buffer.get() + c.misalign, 1, piece)) > 0;)
      got.append(reinterpret_cast<char*>(buffer.get() + c.misalign), size_t(n));
    EXPECT_TRUE(got == bytes.substr(size_t(c.start))) << got.size() << " bytes read";
    EXPECT_TRUE(f.at_end());
    EXPECT_FALSE(f.has_error());
    EXPECT_EQ(f.position(), int64_t(bytes.size()));
  }
}

TEST_F(FileHandle, ASetReadAroundTheCacheLeavesNothingInIt) {
  const std::string host = d_ + "/set.bin";
  const size_t size = size_t(1) << 20;
  {
    const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string bytes(size, 'q');
    ASSERT_EQ(::write(fd, bytes.data(), size), ssize_t(size));
    ::fsync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
  if (!reads_directly(host) || cached_pages(host, size) != 0)
    GTEST_SKIP() << "this file system reads only through the cache";
  for (const bool around : {true, false}) {
    file_handle f;
    ASSERT_EQ(f.open(u"D:\\set.bin", "rb"), 0);
    if (around) f.read_around_cache();
    aligned_bytes buffer = make_aligned_bytes(size / 4);
    while (f.read(buffer.get(), 1, size / 4) > 0) {
    }
    // Through the cache, the same reads leave the file in it: the check can tell.
    const size_t cached = cached_pages(host, size);
    ASSERT_NE(cached, SIZE_MAX);
    EXPECT_EQ(cached == 0, around) << "around " << around;
  }
}

TEST_F(FileHandle, ReadOnlyFilesAreNeverOpenedForWritingByAnyone) {
  const std::string host = d_ + "/ro.txt";
  write(host, hundred_);
  ASSERT_EQ(::chmod(host.c_str(), 0444), 0);  // the read-only attribute
  for (const char* mode : {"w", "wb", "a", "w+"}) {
    file_handle f;
    EXPECT_EQ(f.open(u"D:\\ro.txt", mode), -1) << mode;
  }
  EXPECT_EQ(read_file(host), hundred_);  // not emptied
  file_handle f;
  EXPECT_EQ(f.open(u"D:\\ro.txt", "r"), 0);
}

TEST_F(FileHandle, ANamedPipeWithNobodyAtTheOtherEndNeverHangs) {
  ASSERT_EQ(::mkfifo((d_ + "/pipe").c_str(), 0600), 0);
  file_handle f;
  ASSERT_EQ(f.open(u"D:\\pipe", "rb"), 0);
  char buffer[16];
  EXPECT_EQ(f.read(buffer, 1, sizeof buffer), 0);
  EXPECT_TRUE(f.at_end());

  // Someone opens its other end and sends nothing: the read still returns at once.
  const int writer = ::open((d_ + "/pipe").c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  EXPECT_LE(f.read(buffer, 1, sizeof buffer), 0);
  ::close(writer);
  f.close();
  EXPECT_EQ(f.open(u"D:\\pipe", "wb"), -1);
}

TEST_F(FileHandle, NoNameReachesOutsideTheDriveMap) {
  const std::string outside = root_.make("outside");
  write(outside + "/secret.txt", "secret");
  root_.make("d/sub");
  std::filesystem::create_symlink(outside, d_ + "/absolute");
  std::filesystem::create_symlink("../../outside", d_ + "/sub/relative");
  write(d_ + "/here.txt", "here");

  file_handle f;
  for (const char16_t* path : {u"D:\\absolute\\secret.txt", u"D:\\sub\\relative\\secret.txt",
                               u"D:\\..\\outside\\secret.txt", u"D:\\sub\\..\\..\\outside\\secret.txt"}) {
    SCOPED_TRACE(unistr(path).str());
    if (f.open(path, "r") == 0) {  // a name may resolve inside the drive, never outside
      char buffer[16];
      EXPECT_NE(std::string(buffer, size_t(std::max<int64_t>(0, f.read(buffer, 1, 16)))), "secret");
      f.close();
    }
    f.open(path, "w");
    f.close();
  }
  EXPECT_EQ(read_file(outside + "/secret.txt"), "secret");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), {}), 1);

  // A relative name is taken from the current directory, which must lie on a drive.
  const std::string start = std::filesystem::current_path();
  std::filesystem::current_path(d_);
  EXPECT_EQ(f.open(u"here.txt", "r"), 0);
  f.close();
  std::filesystem::current_path(outside);
  EXPECT_EQ(f.open(u"secret.txt", "r"), -1);
  std::filesystem::current_path(start);
}

}  // namespace
}  // namespace qr
