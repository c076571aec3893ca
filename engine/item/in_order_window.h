#pragma once
// in_order_window: files handed to a pool of worker threads, whose outcomes the job thread
// takes back in the order it handed them out, so counts and messages keep the set's order
// whatever order the workers finish in. At most `window` files are open at once: memory stays
// bounded however many files the set has.
//
// A Pending is shared between the job thread and one worker. It offers run() (the worker's
// work; it must end with its feed finished), feed() (a chunk_feed), and is reported through
// the caller's function once its feed is done.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

#include "engine/item/chunk_feed.h"
#include "engine/item/worker_pool.h"

namespace qr::engine {

template <typename Pending>
class in_order_window {
 public:
  using report_fn = std::function<void(Pending&)>;

  // `workers` threads (0: one per core), `per_thread` open files for each.
  in_order_window(unsigned workers, size_t per_thread)
      : window_(per_thread * pool_threads(workers)),
        workers_(pool_threads(workers), [](Pending& pending) { pending.run(); }) {}
  // Waits for the files still open (their outcomes are dropped: settle them first).
  ~in_order_window() {
    // Open feeds are ended, so the workers on them finish.
    for (const auto& pending : open_) pending->feed().end(true);
  }
  in_order_window(const in_order_window&) = delete;
  in_order_window& operator=(const in_order_window&) = delete;

  // Job thread. Hands `pending` to the workers once the window has room, reporting the
  // oldest ones to make it.
  void start(std::shared_ptr<Pending> pending, const report_fn& report) {
    settle(false, report);
    while (open_.size() >= window_) {
      // The oldest has had all its data and runs: wait for it alone.
      std::shared_ptr<Pending> oldest = std::move(open_.front());
      open_.pop_front();
      oldest->feed().wait_done();
      report(*oldest);
    }
    open_.push_back(pending);
    workers_.submit(std::move(pending));
  }
  // Reports the files whose workers are done, oldest first, up to the first still running;
  // with `all` it waits for every one.
  void settle(bool all, const report_fn& report) {
    while (!open_.empty()) {
      std::shared_ptr<Pending> oldest = open_.front();
      if (!all && !oldest->feed().done()) return;
      oldest->feed().wait_done();
      open_.pop_front();
      report(*oldest);
    }
  }
  // The files handed out and not yet reported (job thread).
  const std::deque<std::shared_ptr<Pending>>& open() const { return open_; }

 private:
  const size_t window_;
  std::deque<std::shared_ptr<Pending>> open_;
  worker_pool<Pending> workers_;
};

}  // namespace qr::engine
