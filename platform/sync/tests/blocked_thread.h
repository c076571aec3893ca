#pragma once
// Test helper: tells when another thread of this process has gone to sleep in the kernel,
// so a test can act on "a waiter blocked at that moment" without guessing with sleeps.

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace qr::test {

inline pid_t thread_id() { return pid_t(syscall(SYS_gettid)); }

// Waits until thread `tid` is in an interruptible sleep.
inline void wait_until_sleeping(pid_t tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", tid);
  for (;;) {
    if (FILE* f = std::fopen(path, "r")) {
      char line[512] = {};
      const size_t n = std::fread(line, 1, sizeof line - 1, f);
      std::fclose(f);
      line[n] = 0;
      const char* close = std::strrchr(line, ')');
      if (close && close[1] == ' ' && close[2] == 'S') return;
    }
    std::this_thread::yield();
  }
}

// A thread id published by the thread itself once it is about to block.
struct announced_thread {
  std::atomic<pid_t> tid{0};
  void announce() { tid.store(thread_id()); }
  void wait_blocked() const {
    while (tid.load() == 0) std::this_thread::yield();
    wait_until_sleeping(tid.load());
  }
};

}  // namespace qr::test
