#pragma once
// verify_ahead: compares the files of a verify with the disk on a bounded pool of worker
// threads, so that the disk reads of several files are under way while the job thread reads
// and inflates the set. A verify reads twice what a restore reads (the set and every file);
// done one file after the other it would wait for the disk once per file.
//
// The job thread starts a compare per stored file (start), hands it the file's data as it
// inflates it (feed().add) and ends it (feed().end); it takes the outcomes back in the order
// the compares were started (settle), which keeps the job's counts and messages in the set's
// order. At most `window` compares are open, each holding at most
// chunk_feed::chunks_in_flight chunks of data, so memory stays bounded however many files the
// set has.

#include <cstdint>
#include <memory>

#include "engine/item/chunk_feed.h"
#include "engine/item/in_order_window.h"
#include "engine/item/restore_place.h"

namespace qr::engine {

class pending_verify {
 public:
  enum class outcome { same, missing, differs };

  pending_verify(const restore_place& place, uint64_t recorded_size);
  pending_verify(const pending_verify&) = delete;
  pending_verify& operator=(const pending_verify&) = delete;

  const restore_place& place() const { return place_; }
  uint64_t recorded_size() const { return recorded_size_; }
  chunk_feed& feed() { return feed_; }
  // Known once the feed is done.
  outcome result() const { return result_; }

  // Worker: compares the data fed with the disk.
  void run();

 private:
  outcome compare_with_disk();

  const restore_place place_;
  const uint64_t recorded_size_;
  chunk_feed feed_;
  outcome result_ = outcome::same;
};

class verify_ahead {
 public:
  // `workers` threads, 0 for one per core.
  explicit verify_ahead(unsigned workers);

  using report_fn = in_order_window<pending_verify>::report_fn;
  // Job thread. Starts the compare of one file once the window has room, reporting the
  // oldest ones to `report` to make it.
  std::shared_ptr<pending_verify> start(const restore_place& place, uint64_t recorded_size,
                                        const report_fn& report);
  // Reports the compares that have finished, oldest first, up to the first still running;
  // with `all` it waits for every one.
  void settle(bool all, const report_fn& report) { window_.settle(all, report); }

 private:
  in_order_window<pending_verify> window_;
};

}  // namespace qr::engine
