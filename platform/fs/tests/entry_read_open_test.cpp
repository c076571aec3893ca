// A backup's open of a listed entry: by its name in its folder, never following a link there,
// never waiting on a pipe, and without moving the access time where the reader may ask that;
// where it may not (another's file, read without the capability to change it), the file is
// opened and read all the same.
#include "platform/fs/entry_read_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/fs/tests/drive_fixture.h"

namespace qr::fs {
namespace {

using EntryReadOpen = DriveFixture;

TEST_F(EntryReadOpen, ReadsWithoutMovingTheAccessTimeOrFallsBackWhereThatIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to read as another user";
  const std::string folder = root_.make("d/listed");
  ASSERT_EQ(::chmod(root_.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((root_.path() + "/d").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  write(folder + "/mine", "my own bytes");
  write(folder + "/theirs", "their bytes");
  ASSERT_EQ(::chown((folder + "/theirs").c_str(), 1, 1), 0);
  ASSERT_EQ(::chmod((folder + "/theirs").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("mine", (folder + "/link").c_str()), 0);
  ASSERT_EQ(::mkfifo((folder + "/pipe").c_str(), 0666), 0);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);

  struct read_case {
    const char* name;
    uid_t reader;             // the reading thread's file-system user
    bool opens;
    bool access_time_asked;   // opened with O_NOATIME
  } cases[] = {
      {"mine", 0, true, true},
      {"theirs", 0, true, true},        // root may ask it of any file
      {"mine", 65534, true, false},     // not the reader's, and no capability to change it
      {"theirs", 1, true, true},        // the reader's own
      {"link", 0, false, false},        // a link is never followed
      {"pipe", 0, true, true},          // opened without waiting for a writer
  };
  for (const read_case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " read by " + std::to_string(c.reader));
    // Access times older than the write time: a read moves them, even under relatime.
    const timespec old_access[2] = {{1'000'000'000, 0}, {0, UTIME_OMIT}};
    ::utimensat(dir, c.name, old_access, AT_SYMLINK_NOFOLLOW);
    struct stat before {};
    ASSERT_EQ(::fstatat(dir, c.name, &before, AT_SYMLINK_NOFOLLOW), 0);
    int fd = -1, error = 0, flags = 0;
    ssize_t got = -1;
    std::thread reader([&] {
      // Only this thread takes on the reader's identity, as a job thread takes its user's.
      if (c.reader != 0 && ::syscall(SYS_setresuid, -1, c.reader, -1) != 0) return;
      fd = open_entry_for_reading(dir, c.name);
      error = errno;
      if (fd >= 0) {
        flags = ::fcntl(fd, F_GETFL);
        char bytes[32];
        got = S_ISREG(before.st_mode) ? ::read(fd, bytes, sizeof bytes) : 0;
        ::close(fd);
      }
      if (c.reader != 0) ::syscall(SYS_setresuid, -1, 0, -1);
    });
    reader.join();
    EXPECT_EQ(fd >= 0, c.opens) << "errno " << error;
    if (!c.opens) {
      EXPECT_EQ(error, ELOOP);
      continue;
    }
    EXPECT_EQ((flags & O_NOATIME) != 0, c.access_time_asked);
    if (!S_ISREG(before.st_mode)) continue;
    EXPECT_GT(got, 0);
    struct stat after {};
    ASSERT_EQ(::fstatat(dir, c.name, &after, AT_SYMLINK_NOFOLLOW), 0);
    if (c.access_time_asked) {
      EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
    }
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
  }
  ::close(dir);
}

}  // namespace
}  // namespace qr::fs
