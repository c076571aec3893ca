#pragma once
// in_order_window: files handed to a pool of worker threads, whose outcomes the job thread
// takes back in the order it handed them out, so counts and messages keep the set's order
// whatever order the workers finish in. At most `window` files are open at once: memory stays
// bounded however many files the set has, and the data fed to the open files stays below
// `max_bytes` (counted once a file has been taken in: a file may take it beyond).
//
// Files go to the workers in batches of up to `batch` files (one wake-up of a worker each):
// waking a sleeping thread costs as much as writing a small file, so a worker woken per file
// would leave the job thread waking workers most of its time. A batch is handed out once it
// is full, once a file's data does not fit in one chunk (hand_out: its worker must take the
// data as it comes), and before the job thread waits for any file.
//
// A Pending may name a lane (lane(), see worker_pool.h): a batch then holds the files of one
// lane only, and the pool keeps batches of one lane off two threads at once where it can.
// Each run of files of one lane in the window may hold something of its own open (a restore's
// folder descriptor), so at most `max_lanes` runs are open at once: a window of thousands of
// files over folders of one file each would otherwise hold thousands of descriptors.
//
// A Pending is owned by the job thread and lent to one worker. It offers run() (the worker's
// work; it must end with its feed finished, and touch nothing after) and feed() (a
// chunk_feed), may offer prepare() (run on the worker for every file of a batch before the
// first run), and is reported through the caller's function once its feed is done. Every
// Pending is freed on the job thread, with the memory it took there.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "engine/item/chunk_feed.h"
#include "engine/item/worker_pool.h"

namespace qr::engine {

template <typename Pending>
class in_order_window {
 public:
  using report_fn = std::function<void(Pending&)>;

  // `workers` threads (0: one per core), `per_thread` open files for each, handed out in
  // batches of `batch`.
  in_order_window(unsigned workers, size_t per_thread, size_t batch = 1,
                  size_t max_bytes = size_t(-1), size_t max_lanes = size_t(-1))
      : window_(std::max(per_thread, batch) * pool_threads(workers)),
        batch_size_(batch),
        max_bytes_(max_bytes),
        max_lanes_(std::max<size_t>(max_lanes, 1)),
        workers_(pool_threads(workers), [](pending_batch& files) {
          // A Pending that can start part of its work ahead (prepare) does so for the whole
          // batch first, so that work of several files overlaps.
          if constexpr (requires(Pending& p) { p.prepare(); })
            for (Pending* pending : files.files) pending->prepare();
          for (Pending* pending : files.files) pending->run();
        }) {}
  // Waits for the files still open (their outcomes are dropped: settle them first).
  ~in_order_window() {
    hand_out();
    // Open feeds are ended, so the workers on them finish.
    for (const auto& pending : open_) pending->feed().end(true);
  }
  in_order_window(const in_order_window&) = delete;
  in_order_window& operator=(const in_order_window&) = delete;

  // Job thread. Takes `pending` into the window once it has room, reporting the oldest ones
  // to `report` to make it; its data then goes to its feed, and ready() says it is all there.
  void start(std::shared_ptr<Pending> pending, const report_fn& report) {
    settle(false, report);
    const void* const lane = lane_of(*pending);
    const bool new_run = lane_runs_.empty() || lane_runs_.back().lane != lane;
    while (!open_.empty() && (open_.size() >= window_ || open_bytes() >= max_bytes_ ||
                              (new_run && lane_runs_.size() >= max_lanes_))) {
      hand_out();
      // The oldest has had all its data and runs: wait for it alone.
      std::shared_ptr<Pending> oldest = take_oldest();
      oldest->feed().wait_done();
      report(*oldest);
    }
    if (!batch_.empty() && lane != batch_lane_) hand_out();
    batch_lane_ = lane;
    if (lane_runs_.empty() || lane_runs_.back().lane != lane) lane_runs_.push_back({lane, 0});
    ++lane_runs_.back().files;
    batch_.push_back(pending.get());
    // The latest file's data is all in: its bytes stay as they are while it is open.
    if (!open_.empty()) earlier_bytes_ += open_.back()->feed().bytes_added();
    open_.push_back(std::move(pending));
  }
  // Job thread: the latest file's data is all in its feed.
  void ready() {
    if (batch_.size() >= batch_size_) hand_out();
  }
  // Job thread: the files taken in and not yet handed out go to the workers now.
  void hand_out() {
    if (batch_.empty()) return;
    auto files = std::make_shared<pending_batch>();
    files->files.swap(batch_);
    files->shared_lane = batch_lane_;
    workers_.submit(std::move(files));
  }
  // Reports the files whose workers are done, oldest first, up to the first still running;
  // with `all` it waits for every one.
  void settle(bool all, const report_fn& report) {
    if (all) hand_out();
    while (!open_.empty()) {
      std::shared_ptr<Pending> oldest = open_.front();
      if (!all && !oldest->feed().done()) return;
      oldest->feed().wait_done();
      take_oldest();
      report(*oldest);
    }
  }
  // The files taken in and not yet reported (job thread).
  const std::deque<std::shared_ptr<Pending>>& open() const { return open_; }

 private:
  // Files of one lane one after another in open_. A lane is noted as the file is taken in:
  // a Pending may stop naming it once its work is done.
  struct lane_run {
    const void* lane;
    size_t files;
  };
  struct pending_batch {
    std::vector<Pending*> files;  // owned by open_
    const void* shared_lane = nullptr;  // every file's
    const void* lane() const { return shared_lane; }
  };

  // The data fed to the open files, without a walk over them for every file.
  size_t open_bytes() const {
    return earlier_bytes_ + (open_.empty() ? 0 : open_.back()->feed().bytes_added());
  }
  std::shared_ptr<Pending> take_oldest() {
    std::shared_ptr<Pending> oldest = std::move(open_.front());
    open_.pop_front();
    earlier_bytes_ = open_.empty() ? 0 : earlier_bytes_ - oldest->feed().bytes_added();
    if (--lane_runs_.front().files == 0) lane_runs_.pop_front();
    return oldest;
  }

  const size_t window_;
  const size_t batch_size_;
  const size_t max_bytes_;
  const size_t max_lanes_;
  std::deque<std::shared_ptr<Pending>> open_;
  size_t earlier_bytes_ = 0;  // fed to the open files but the latest
  std::vector<Pending*> batch_;  // taken in, not yet handed out
  const void* batch_lane_ = nullptr;
  std::deque<lane_run> lane_runs_;  // of open_, oldest first
  worker_pool<pending_batch> workers_;
};

}  // namespace qr::engine
