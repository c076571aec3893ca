#pragma once
// Test helper: a forked child process running a function, and a pipe to pace it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace qr::test {

// Runs body in a forked child, which ends with body's result as its exit code.
inline pid_t start_child(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

// Waits for the child; its exit code, or -1 when a signal ended it.
inline int child_exit_code(pid_t pid) {
  int wstatus = 0;
  if (waitpid(pid, &wstatus, 0) != pid) return -2;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

// Kills the child and reaps it.
inline void kill_child(pid_t pid) {
  kill(pid, SIGKILL);
  child_exit_code(pid);
}

// A one-way pipe of single-byte notes between parent and child.
class note_pipe {
 public:
  note_pipe() {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~note_pipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  // After the fork each process keeps only its own end, so that a receiver sees the end of
  // the pipe (note 0) when the sender dies.
  void keep_sending_end() { drop(0); }
  void keep_receiving_end() { drop(1); }

  void send(char note = '!') const { (void)!write(fds_[1], &note, 1); }
  // The next note; 0 when every sender has gone.
  char receive() const {
    char note = 0;
    return read(fds_[0], &note, 1) == 1 ? note : 0;
  }

 private:
  void drop(int end) {
    close(fds_[end]);
    fds_[end] = -1;
  }
  int fds_[2];
};

}  // namespace qr::test
