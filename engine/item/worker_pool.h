#pragma once
// worker_pool: a fixed number of threads that take jobs from one queue, oldest first, and run
// each with the pool's function. Jobs are shared with their submitter, who watches them.
// Destroying the pool drops the jobs not yet taken and waits for the ones running: their
// owner must have let them end first.
//
// Each job queued with a wake-up is a permit of a semaphore, which an idle thread sleeps on;
// a job queued without one is taken by a thread that comes back for more, or once wake()
// turns it into a permit. Submitting thus never sleeps (thread_semaphore.h).

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/item/thread_semaphore.h"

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
    queued_.release(threads_.size());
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
      if (!wake) ++unannounced_;
    }
    if (wake) queued_.release();
  }
  void wake() {
    size_t jobs = 0;
    {
      std::lock_guard guard(lock_);
      std::swap(jobs, unannounced_);
    }
    queued_.release(jobs);
  }

 private:
  // Every job queued is either a permit or counted in unannounced_: whoever takes one of
  // those finds a job in the queue.
  void work() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::lock_guard guard(lock_);
        if (closing_) return;
        if (unannounced_ > 0) {
          --unannounced_;
          job = take();
        }
      }
      if (job == nullptr) {
        queued_.acquire();
        std::lock_guard guard(lock_);
        if (closing_) return;
        job = take();
      }
      run_(*job);
    }
  }
  std::shared_ptr<Job> take() {
    std::shared_ptr<Job> job = std::move(queue_.front());
    queue_.pop_front();
    return job;
  }

  const std::function<void(Job&)> run_;
  std::mutex lock_;
  thread_semaphore queued_;
  std::deque<std::shared_ptr<Job>> queue_;
  size_t unannounced_ = 0;  // jobs queued without a permit
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// Worker threads for `workers` (0: one per core).
inline size_t pool_threads(unsigned workers) {
  return workers > 0 ? workers : std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace qr::engine
