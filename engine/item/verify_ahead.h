#pragma once
// verify_ahead: compares the files of a verify with the disk on a bounded pool of worker
// threads, so that the disk reads of several files are under way while the job thread reads
// and inflates the set. A verify reads twice what a restore reads (the set and every file);
// done one file after the other it would wait for the disk once per file.
//
// The job thread starts a compare per stored file (start), hands it the file's data as it
// inflates it (add) and ends it (end); it takes the outcomes back in the order the compares
// were started (settle), which keeps the job's counts and messages in the set's order. At most
// `window` compares are open, each holding at most `chunks_in_flight` chunks of data, so
// memory stays bounded however many files the set has.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/item/restore_place.h"
#include "engine/item/worker_pool.h"

namespace qr::engine {

class pending_verify {
 public:
  enum class outcome { same, missing, differs };
  static constexpr size_t chunks_in_flight = 16;

  pending_verify(const restore_place& place, uint64_t recorded_size);
  pending_verify(const pending_verify&) = delete;
  pending_verify& operator=(const pending_verify&) = delete;

  const restore_place& place() const { return place_; }
  uint64_t recorded_size() const { return recorded_size_; }

  // --- Job thread ---
  // The next stretch of the stored data; waits while the compare is that far behind.
  void add(const uint8_t* data, size_t length);
  // No more data; `damaged`: the stored copy did not come back whole.
  void end(bool damaged);
  bool finished();
  void wait_finished();
  // Known once finished.
  outcome result() const { return result_; }

  // --- Worker ---
  void compare();

 private:
  const restore_place place_;
  const uint64_t recorded_size_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> chunks_;
  bool ended_ = false;
  bool damaged_ = false;
  bool finished_ = false;
  outcome result_ = outcome::same;
};

class verify_ahead {
 public:
  // `workers` threads, 0 for one per core.
  explicit verify_ahead(unsigned workers);
  // Waits for the compares still open (their outcomes are dropped: settle them first).
  ~verify_ahead();
  verify_ahead(const verify_ahead&) = delete;
  verify_ahead& operator=(const verify_ahead&) = delete;

  using report_fn = std::function<void(pending_verify&)>;
  // Job thread. Starts the compare of one file once the window has room, reporting the
  // oldest ones to `report` to make it.
  std::shared_ptr<pending_verify> start(const restore_place& place, uint64_t recorded_size,
                                        const report_fn& report);
  // Reports the compares that have finished, oldest first, up to the first still running;
  // with `all` it waits for every one.
  void settle(bool all, const report_fn& report);

 private:
  const size_t window_;
  std::deque<std::shared_ptr<pending_verify>> open_;  // job thread only
  worker_pool<pending_verify> workers_;
};

}  // namespace qr::engine
