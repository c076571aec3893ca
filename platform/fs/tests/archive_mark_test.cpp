// The archive mark keeps a cleared archive bit cleared until the file changes, and any change
// after the mark, however soon, sets the bit again: a rewrite that puts the write time back
// (as rsync -t and cp -p do), a change of mode, another name. Marks written by earlier
// versions are still read, as covering only the moment of their own write.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/fs/archive_mark.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_status.h"
#include "platform/fs/file_times.h"
#include "platform/fs/tests/drive_fixture.h"

namespace qr::fs {
namespace {

int64_t ns(const timespec& ts) { return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec; }

TEST(ArchiveMark, TheAttributesBytesArePinned) {
  const archive_mark mark{0x0102030405060708, 0x1122, 0x0A0B0C0D0E0F1011};
  const std::vector<uint8_t> expected = {
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // write time
      0x22, 0x11, 0, 0, 0, 0, 0, 0,                     // size
      0x11, 0x10, 0x0F, 0x0E, 0x0D, 0x0C, 0x0B, 0x8A};  // change time covered, top bit set
  EXPECT_EQ(encode_archive_mark(mark), expected);
  const auto fields = [](const archive_mark& m) {
    return std::vector<int64_t>{m.written_ns, m.size, m.changed_until_ns};
  };
  archive_mark back;
  ASSERT_TRUE(decode_archive_mark(expected.data(), expected.size(), back));
  EXPECT_EQ(fields(back), fields(mark));

  // An earlier version's mark: the clock time before its write, covered for 10 ms.
  std::vector<uint8_t> earlier = expected;
  earlier[23] = 0x0A;
  ASSERT_TRUE(decode_archive_mark(earlier.data(), earlier.size(), back));
  EXPECT_EQ(back.changed_until_ns, 0x0A0B0C0D0E0F1011 + 10'000'000);
  EXPECT_FALSE(decode_archive_mark(expected.data(), 23, back));
  EXPECT_FALSE(decode_archive_mark(expected.data(), 0, back));
}

class ArchiveMarks : public DriveFixture {
 protected:
  std::string host(const std::string& name) const { return d_ + "/" + name; }
  static std::u16string windows(const std::string& name) {
    return u"D:\\" + std::u16string(name.begin(), name.end());
  }
  bool archive_set(const std::string& name) const {
    return (get_file_attributes(windows(name)) & attr_archive) != 0;
  }
  // Gives the file a mark as an earlier version wrote it: its clock time `before_change_ns`
  // before the file's change time as it now stands.
  void earlier_mark(const std::string& name, int64_t before_change_ns) const {
    struct stat st {};
    ASSERT_EQ(::lstat(host(name).c_str(), &st), 0);
    std::vector<uint8_t> value;
    for (const int64_t v : {ns(st.st_mtim), int64_t(st.st_size), ns(st.st_ctim) - before_change_ns})
      for (int i = 0; i < 8; ++i) value.push_back(uint8_t(uint64_t(v) >> (8 * i)));
    ASSERT_EQ(::lsetxattr(host(name).c_str(), archive_record_xattr, value.data(), value.size(), 0), 0);
  }
  // Rewrites the file at its size and puts its write time back, as rsync -t and cp -p do.
  void rewrite_keeping_time(const std::string& name) const {
    struct stat before {};
    ASSERT_EQ(::lstat(host(name).c_str(), &before), 0);
    std::string text(size_t(before.st_size), 'z');
    std::ofstream(host(name), std::ios::binary | std::ios::in) << text;
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, host(name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
};

// Each file's bit is cleared, the file changed (or not) at once, and the bit read.
TEST_F(ArchiveMarks, AnyChangeAfterTheMarkSetsTheBitAgain) {
  struct change_case {
    const char* what;
    std::function<void(const std::string& name)> mark;
    std::function<void(const std::string& name)> change;
    bool set;
  };
  const auto cleared = [&](const std::string& name) {
    ASSERT_EQ(set_file_attributes(windows(name), attr_hidden), ok);
  };
  // An earlier version's mark whose clock time was `seconds` before the change time.
  const auto earlier = [&](double seconds) {
    return [&, seconds](const std::string& name) {
      cleared(name);
      earlier_mark(name, int64_t(seconds * 1e9));
    };
  };
  const auto rewritten = [&](const std::string& name) { rewrite_keeping_time(name); };
  const change_case cases[] = {
      {"left alone", cleared, [](const std::string&) {}, false},
      {"rewritten at once, its write time put back", cleared, rewritten, true},
      {"its mode changed at once", cleared,
       [&](const std::string& name) { ASSERT_EQ(::chmod(host(name).c_str(), 0640), 0); }, true},
      {"given another name at once", cleared,
       [&](const std::string& name) {
         ASSERT_EQ(::link(host(name).c_str(), host(name + "-2").c_str()), 0);
       },
       true},
      {"its times set by us", cleared,
       [&](const std::string& name) {
         ASSERT_EQ(set_file_times(windows(name), 0, 0x01D1000000000000ull, 0x01D2000000000000ull), ok);
       },
       false},
      // Marks of an earlier version covered two seconds past their clock time: a change
      // within them went unseen.
      {"an earlier mark, left alone", earlier(0), [](const std::string&) {}, false},
      {"an earlier mark, changed 0.1 s after it", earlier(0.1), [](const std::string&) {}, true},
      {"an earlier mark, changed 1 s after it", earlier(1), [](const std::string&) {}, true},
      {"an earlier mark, changed 3 s after it", earlier(3), [](const std::string&) {}, true},
  };
  int n = 0;
  for (const change_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "f" + std::to_string(n++);
    write(host(name), "a body of some bytes");
    ASSERT_EQ(::chmod(host(name).c_str(), 0600), 0);
    c.mark(name);
    c.change(name);
    EXPECT_EQ(archive_set(name), c.set);
  }
}

// A backup reads a file and puts its access time back through the descriptor it read it by:
// a cleared bit stays cleared only for a file that has not changed since it was marked.
TEST_F(ArchiveMarks, PuttingTheAccessTimeBackKeepsOnlyAnUnchangedFilesBitCleared) {
  struct put_back_case {
    const char* what;
    bool marked;
    bool changed_before;  // rewritten, its write time put back, before the put-back
    bool keep_cleared;
    bool set;
  };
  const put_back_case cases[] = {
      {"marked, left alone", true, false, true, false},
      {"marked, changed before", true, true, true, true},
      {"never marked", false, false, true, true},
      {"marked, listed as set", true, false, false, true},
  };
  const file_time accessed = 0x01D0000000000000ull;
  int n = 0;
  for (const put_back_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "p" + std::to_string(n++);
    write(host(name), "read by a backup");
    if (c.marked) {
      ASSERT_EQ(set_file_attributes(windows(name), attr_normal), ok);
    }
    if (c.changed_before) rewrite_keeping_time(name);
    const int fd = ::open(host(name).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct stat after {};
    EXPECT_EQ(put_back_access_time(fd, accessed, c.keep_cleared, after), ok);
    struct stat now {};
    ASSERT_EQ(::fstat(fd, &now), 0);
    ::close(fd);
    EXPECT_EQ(ns(after.st_ctim), ns(now.st_ctim));
    EXPECT_EQ(from_timespec(now.st_atim), accessed);
    EXPECT_EQ(archive_set(name), c.set);
  }
}

}  // namespace
}  // namespace qr::fs
