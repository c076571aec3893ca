#include "platform/process/program_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qr::proc {
namespace {

// What the children tell the starter through a close-on-exec pipe: the grandchild's pid, or
// the error that stopped it. One record is one write of less than PIPE_BUF, so records from
// the two children never interleave.
struct report {
  int kind;  // report_pid or report_error
  int value;
};
constexpr int report_pid = 1;
constexpr int report_error = 2;

void send(int fd, int kind, int value) {
  const report r{kind, value};
  [[maybe_unused]] ssize_t ignored = ::write(fd, &r, sizeof r);
}

// In the grandchild: only system calls from here on.
[[noreturn]] void exec_program(const char* file, char* const* argv, int report_fd) {
  ::setsid();
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != report_fd) ::close(fd);
  ::execv(file, argv);
  send(report_fd, report_error, errno);
  ::_exit(127);
}

constexpr char default_viewer[] = "/usr/bin/xdg-open";

}  // namespace

int start_detached(const std::string& program, const std::vector<std::string>& args) {
  if (program.empty() || program.front() != '/') return -1;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  const pid_t middle = ::fork();
  if (middle < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return -1;
  }
  if (middle == 0) {
    ::close(pipe_fds[0]);
    const pid_t grandchild = ::fork();
    if (grandchild == 0) exec_program(program.c_str(), argv.data(), pipe_fds[1]);
    if (grandchild < 0)
      send(pipe_fds[1], report_error, errno);
    else
      send(pipe_fds[1], report_pid, grandchild);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes when the program has been executed (close-on-exec) or has failed.
  int pid = -1;
  bool failed = false;
  report r{};
  while (true) {
    const ssize_t got = ::read(pipe_fds[0], &r, sizeof r);
    if (got < 0 && errno == EINTR) continue;
    if (got != sizeof r) break;
    if (r.kind == report_pid) pid = r.value;
    if (r.kind == report_error) failed = true;
  }
  ::close(pipe_fds[0]);
  return failed ? -1 : pid;
}

int open_with_viewer(const std::string& path) {
  const char* chosen = std::getenv("QR_VIEWER");
  const std::string viewer = chosen && *chosen == '/' ? chosen : default_viewer;
  // A name starting with a dash would be read as an option.
  const std::string argument = !path.empty() && path.front() == '-' ? "./" + path : path;
  return start_detached(viewer, {argument}) > 0 ? 0 : -1;
}

}  // namespace qr::proc
