#pragma once
// worker_thread: the base of a class that does its work on a thread of its own (the multicast
// listener). run() is the thread's work; signal(code) asks it to do something, code 21 to stop.
//
// A derived class calls stop() in its own destructor: by the time this base's destructor runs
// the derived part is gone and cannot be signalled, so the base only waits for the thread.

#include <atomic>
#include <thread>

namespace qr {

inline constexpr int worker_stop = 21;

class worker_thread {
 public:
  worker_thread() = default;
  virtual ~worker_thread();
  worker_thread(const worker_thread&) = delete;
  worker_thread& operator=(const worker_thread&) = delete;

  virtual int run() = 0;
  virtual int signal(int code) = 0;

  // Starts the thread; false when it runs already or cannot be started.
  bool start();
  // When running: signal(worker_stop), then waits until run() has returned.
  void stop();
  bool running() const { return running_.load(); }

 private:
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace qr
