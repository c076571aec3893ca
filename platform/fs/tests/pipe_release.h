#pragma once
// Bounding a test of an open that must not wait on a named pipe. Before the mend such an open
// waits for a writer for ever; here it runs on a thread of its own, and when it has not come
// back within the bound, the pipe is given a writer for a moment (which ends the wait, and the
// reads after it see the end of the pipe), so the test fails instead of holding ctest.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <utility>

namespace qr::testing {

// Far longer than any open takes; reached only by an open that waits on the pipe.
inline constexpr std::chrono::seconds pipe_wait_bound{30};

// Runs `reader` (which opens `pipe` for reading); `waited` tells whether it had to be
// released. Returns what it returned.
template <typename Reader>
auto read_bounded(const std::string& pipe, Reader reader, bool& waited) {
  auto running = std::async(std::launch::async, std::move(reader));
  waited = running.wait_for(pipe_wait_bound) != std::future_status::ready;
  if (waited) {
    // Opening both ends never waits, and counts as a writer for the waiting reader.
    const int writer = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  return running.get();
}

// Runs `work` in a child process, ended when it has not come back within the bound: for a
// reader that would wait on a pipe it holds open itself, which no writer from outside
// releases. True when it came back.
template <typename Work>
bool returns_in_child(Work work) {
  const pid_t child = ::fork();
  if (child == 0) {
    work();
    ::_exit(0);
  }
  if (child < 0) return false;
  const int watch = int(::syscall(SYS_pidfd_open, child, 0));
  pollfd ended{watch, POLLIN, 0};
  const bool came_back =
      watch >= 0 && ::poll(&ended, 1, int(pipe_wait_bound.count() * 1000)) == 1;
  if (!came_back) ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  if (watch >= 0) ::close(watch);
  return came_back;
}

}  // namespace qr::testing
