#pragma once
// thread_semaphore: a count of permits between the threads of this process. Releasing never
// waits and wakes no more threads than it gives permits to.
//
// A condition variable's signal may itself sleep: with threads woken and not yet run (a busy
// machine), it waits for them to have left the wait before it can wake the next. A thread that
// hands work out many thousand times would spend much of its time asleep there. (The standard
// library's own semaphore of this compiler wakes every waiter on each release.)

#include <semaphore.h>

#include <cerrno>
#include <cstddef>

namespace qr::engine {

class thread_semaphore {
 public:
  thread_semaphore() { ::sem_init(&semaphore_, 0, 0); }
  ~thread_semaphore() { ::sem_destroy(&semaphore_); }
  thread_semaphore(const thread_semaphore&) = delete;
  thread_semaphore& operator=(const thread_semaphore&) = delete;

  void release(size_t permits = 1) {
    for (; permits > 0; --permits) ::sem_post(&semaphore_);
  }
  // Waits for a permit and takes it.
  void acquire() {
    while (::sem_wait(&semaphore_) != 0 && errno == EINTR) {
    }
  }

 private:
  sem_t semaphore_;
};

}  // namespace qr::engine
