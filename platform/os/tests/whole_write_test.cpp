// Whole writes: a write that a signal cuts short after part of the buffer, or before any of it,
// goes on with the rest; a write the file refuses ends it with the reason, after the bytes the
// file took.

#include "platform/os/whole_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace qr::os {
namespace {

std::string bytes_of(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char('a' + i * 7 % 26);
  return bytes;
}

std::string contents(int fd) {
  std::string text;
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n <= 0) return text;
    text.append(buffer, size_t(n));
    at += n;
  }
}

void nothing(int) {}

// A handler without SA_RESTART, so the signal cuts a blocked write short.
struct interrupting_signal {
  struct sigaction before {};
  interrupting_signal() {
    struct sigaction act {};
    act.sa_handler = nothing;
    sigemptyset(&act.sa_mask);
    ::sigaction(SIGUSR2, &act, &before);
  }
  ~interrupting_signal() { ::sigaction(SIGUSR2, &before, nullptr); }
};

TEST(WholeWrite, WritesTheRestAfterASignalCutsAWriteShort) {
  const interrupting_signal handler;
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const int capacity = ::fcntl(ends[1], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  const std::string sent = bytes_of(size_t(capacity) * 3);
  std::atomic<pthread_t> writer_thread{};
  std::atomic<bool> started{false};
  bool written = false;
  int error = 0;
  // The writer closes its end when its write returns, so the reader sees the end of what it
  // wrote, whole or not.
  std::thread writer([&] {
    writer_thread = ::pthread_self();
    started = true;
    written = write_whole(ends[1], sent);
    error = errno;
    ::close(ends[1]);
  });
  while (!started) sched_yield();
  // The pipe is full while the writer is still inside its one write of three pipes' worth:
  // the signal then ends that write after the first pipe's bytes.
  for (int held = 0; held < capacity; sched_yield())
    ASSERT_EQ(::ioctl(ends[0], FIONREAD, &held), 0);
  ::pthread_kill(writer_thread, SIGUSR2);
  std::string received;
  char buffer[4096];
  bool signalled_again = false;
  for (;;) {
    // A second signal, whichever write it meets, ends nothing either.
    if (!signalled_again && received.size() >= size_t(capacity)) {
      signalled_again = true;
      ::pthread_kill(writer_thread, SIGUSR2);
    }
    const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GE(n, 0);
    if (n == 0) break;
    received.append(buffer, size_t(n));
  }
  writer.join();
  EXPECT_TRUE(written) << std::strerror(error);
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent);
  ::close(ends[0]);
}

TEST(WholeWrite, AFileThatTakesLessEndsTheWriteWithItsReason) {
  const int fd = ::memfd_create("whole write", MFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(write_whole(fd, std::string_view("head ")));
  // A file size limit lets the first write take part of the buffer and refuses the next.
  struct sigaction before {
  }, ignore{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &before);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit small{4096, limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string rest = bytes_of(10000);
  errno = 0;
  const bool written = write_whole(fd, rest);
  const int error = errno;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ::sigaction(SIGXFSZ, &before, nullptr);
  EXPECT_FALSE(written);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(contents(fd), "head " + rest.substr(0, 4096 - 5));
  ::close(fd);
}

TEST(WholeWrite, ADescriptorThatCannotWriteFailsAtOnce) {
  const int fd = ::memfd_create("read only", MFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  const int reading = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reading, 0);
  errno = 0;
  EXPECT_FALSE(write_whole(reading, std::string_view("text")));
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(write_whole(reading, nullptr, 0));
  ::close(reading);
  ::close(fd);
}

}  // namespace
}  // namespace qr::os
