#pragma once
// worker_pool: a fixed number of threads that take jobs from one queue, oldest first, and run
// each with the pool's function. Jobs are shared with their submitter, who watches them.
// Destroying the pool drops the jobs not yet taken and waits for the ones running: their
// owner must have let them end first.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qr::engine {

template <typename Job>
class worker_pool {
 public:
  worker_pool(size_t threads, std::function<void(Job&)> run) : run_(std::move(run)) {
    for (; threads > 0; --threads) threads_.emplace_back([this] { work(); });
  }
  ~worker_pool() {
    {
      std::lock_guard guard(lock_);
      closing_ = true;
      queue_.clear();
    }
    queued_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  worker_pool(const worker_pool&) = delete;
  worker_pool& operator=(const worker_pool&) = delete;

  // With `wake` false the job waits for the next wake() (or the next waking submit), so that a
  // batch of jobs wakes the idle threads once rather than once a job.
  void submit(std::shared_ptr<Job> job, bool wake = true) {
    {
      std::lock_guard guard(lock_);
      queue_.push_back(std::move(job));
    }
    if (wake) queued_.notify_one();
  }
  void wake() { queued_.notify_all(); }

 private:
  void work() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock guard(lock_);
        queued_.wait(guard, [&] { return closing_ || !queue_.empty(); });
        if (closing_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      run_(*job);
    }
  }

  const std::function<void(Job&)> run_;
  std::mutex lock_;
  std::condition_variable queued_;
  std::deque<std::shared_ptr<Job>> queue_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// Worker threads for `workers` (0: one per core).
inline size_t pool_threads(unsigned workers) {
  return workers > 0 ? workers : std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace qr::engine
