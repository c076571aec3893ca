#pragma once
// worker_pool: a fixed number of threads that take jobs from one queue, oldest first, and run
// each with the pool's function. Jobs are shared with their submitter, who watches them.
// Destroying the pool drops the jobs not yet taken and waits for the ones running: their
// owner must have let them end first.
//
// Each job queued with a wake-up is a permit of a semaphore, which an idle thread sleeps on;
// a job queued without one is taken by a thread that comes back for more, or once wake()
// turns it into a permit. Submitting thus never sleeps (thread_semaphore.h).
//
// wake() wakes one thread for a whole batch: each thread that takes a job while others wait
// unannounced turns one of them into a permit, so the sleeping threads wake one another. A
// wake-up is a system call, and the submitter (the thread that writes the set) would
// otherwise make one for each job of the batch.
//
// A pool may be told how much waiting work an awake thread is worth (`units_per_awake`, in
// the units a job's weight() gives, 1 for a job whose type gives none): a thread is then woken
// for waiting jobs only while they come to that much for each thread awake already (running
// a job, or about to look for one). A thread woken for one small file and put to sleep again
// costs two system calls and the scheduler's work, more than reading the file: one that keeps
// going takes the next job itself. With none (0), every waiting job wakes a thread.
//
// A job may name a lane (lane(), any pointer; null for none): a thread then takes the oldest
// job whose lane no other thread is running, and the oldest job only when every queued job's
// lane is taken. Jobs that contend for one resource in the kernel (the files of one folder)
// thus run side by side with others rather than with each other, while no thread idles.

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

// The lane a job names (lane()), or null when its type names none.
template <typename Job>
const void* lane_of(const Job& job) {
  if constexpr (requires { job.lane(); })
    return job.lane();
  else
    return nullptr;
}

// The work a job stands for (weight()), or 1 when its type gives none.
template <typename Job>
size_t weight_of(const Job& job) {
  if constexpr (requires { job.weight(); })
    return job.weight();
  else
    return 1;
}

template <typename Job>
class worker_pool {
 public:
  worker_pool(size_t threads, std::function<void(Job&)> run, size_t units_per_awake = 0)
      : run_(std::move(run)),
        units_per_awake_(units_per_awake),
        awake_(threads),
        running_(threads, nullptr) {
    for (size_t slot = 0; slot < threads; ++slot) threads_.emplace_back([this, slot] { work(slot); });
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
      queued_weight_ += weight_of(*job);
      queue_.push_back(std::move(job));
      if (!wake) ++unannounced_;
    }
    if (wake) queued_.release();
  }
  void wake() {
    {
      std::lock_guard guard(lock_);
      if (!announce_one()) return;
    }
    queued_.release();
  }

 private:
  // Every job queued is either a permit or counted in unannounced_: whoever takes one of
  // those finds a job in the queue.
  void work(size_t slot) {
    for (;;) {
      std::shared_ptr<Job> job;
      bool pass_on = false;  // another unannounced job became a permit, for a thread asleep
      {
        std::lock_guard guard(lock_);
        running_[slot] = nullptr;
        if (closing_) return;
        if (unannounced_ > 0) {
          --unannounced_;
          job = take(slot);
          pass_on = announce_one();
        } else {
          --awake_;
        }
      }
      if (job == nullptr) {
        queued_.acquire();
        std::lock_guard guard(lock_);
        ++awake_;
        if (closing_) return;
        job = take(slot);
        pass_on = announce_one();
      }
      if (pass_on) queued_.release();
      run_(*job);
    }
  }
  // Under the lock: turns one unannounced job into a permit to be released; false when none
  // waits, or when the threads awake are worth what waits. An awake thread never sleeps while
  // a job waits unannounced, so what waits is taken up all the same.
  bool announce_one() {
    if (unannounced_ == 0) return false;
    if (units_per_awake_ > 0 && awake_ > 0 && queued_weight_ < awake_ * units_per_awake_)
      return false;
    --unannounced_;
    return true;
  }
  bool lane_taken(const void* lane) const {
    return lane != nullptr && std::find(running_.begin(), running_.end(), lane) != running_.end();
  }
  std::shared_ptr<Job> take(size_t slot) {
    auto next = std::find_if(queue_.begin(), queue_.end(),
                             [this](const std::shared_ptr<Job>& j) { return !lane_taken(lane_of(*j)); });
    if (next == queue_.end()) next = queue_.begin();
    std::shared_ptr<Job> job = std::move(*next);
    queue_.erase(next);
    queued_weight_ -= weight_of(*job);
    running_[slot] = lane_of(*job);
    return job;
  }

  const std::function<void(Job&)> run_;
  const size_t units_per_awake_;
  std::mutex lock_;
  thread_semaphore queued_;
  std::deque<std::shared_ptr<Job>> queue_;
  size_t unannounced_ = 0;  // jobs queued without a permit
  size_t queued_weight_ = 0;  // of the jobs queued and not taken
  size_t awake_;  // threads not asleep for a permit
  std::vector<const void*> running_;  // the lane each thread runs, by thread
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// Worker threads for `workers` (0: one per core).
inline size_t pool_threads(unsigned workers) {
  return workers > 0 ? workers : std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace qr::engine
