// Opening a table's file: only a regular file is ever taken, and nothing in its place holds the
// opener. A named pipe with no writer once held a job that could not write it (the read-only
// retry waited for a writer), and with it every job after it.

#include "platform/xbase/file_io.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/xbase/codes.h"
#include "platform/xbase/tests/test_support.h"

namespace qr::xbase {
namespace {

TEST(FileIo, ANamedPipeInATablesPlaceIsRefusedWithoutWaiting) {
  testing::temp_folder folder;
  ::chmod(folder.path().c_str(), 0755);
  const std::filesystem::path pipe = folder / "JobsTable.dbf";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0444), 0);
  // Opened for writing (as root may) and read-only (as a user who may not write it).
  file_descriptor fd;
  bool writable = true;
  EXPECT_EQ(open_shared(pipe, open_access::read_write, fd, writable), code::err_open);
  EXPECT_FALSE(fd.valid());
  if (::geteuid() != 0) GTEST_SKIP() << "the read-only open is tried as another user";
  const pid_t child = ::fork();
  if (child == 0) {
    const gid_t none[] = {65534};
    if (::setgroups(1, none) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    file_descriptor out;
    bool w = true;
    ::_exit(open_shared(pipe, open_access::read_write, out, w) == code::err_open && !w ? 0 : 1);
  }
  // A hang guard: a child still waiting is let go by a writer, and the test fails.
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 600 && (ended = ::waitpid(child, &status, WNOHANG)) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (ended == 0) {
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ADD_FAILURE() << "the read-only open waited for a writer";
    ::waitpid(child, &status, 0);
    if (writer >= 0) ::close(writer);
    return;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(FileIo, ATableIsReadAndWrittenWithBlockingCalls) {
  testing::temp_folder folder;
  const std::filesystem::path table = folder / "t.dbf";
  testing::write_bytes(table, {1, 2, 3});
  file_descriptor fd;
  bool writable = false;
  ASSERT_EQ(open_shared(table, open_access::read_write, fd, writable), code::success);
  EXPECT_TRUE(writable);
  EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
}

}  // namespace
}  // namespace qr::xbase
