#pragma once
// The buffered tape drive: a tape drive object with a ring of data blocks between the tape
// stream and the drive, so that writing goes on while the drive is busy (write-behind) and
// reading finds the next blocks already fetched (read-ahead). The ring is drained or filled
// by the caller's thread, or by a worker thread of the drive's own when threading is asked
// for and the thread could be started.
//
// Errors reach the caller in stream order: a write error after the blocks written before
// it (it latches and is returned by the next put_block), a read error as a marker behind
// the blocks read before it. The end-of-medium warning is returned once and then
// forgotten, so the caller can close the medium and go on: what is still queued is written
// first on the next one.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "devices/scsi/scsi_tape.h"
#include "devices/tape/block_ring.h"
#include "devices/tape/worker_signal.h"

namespace qr {

enum buffered_mode : int { buffered_off = 0, buffered_reading = 1, buffered_writing = 2 };

// Results beside the drive's (tape_result): the operation is not possible in this state,
// and the marker of reading that was stopped.
inline constexpr int buffered_refused = 1;
inline constexpr int buffered_stopped = 4;

class scsi_drive : public scsi_tape {
 public:
  scsi_drive() = default;
  ~scsi_drive() override;

  // 1 when buffered mode is on already; else builds the ring and starts, 0.
  int start_writing(uint32_t capacity, bool threaded);
  // 0 queued; 1 not writing or a length outside 1..capacity; else the latched error.
  int put_block(const uint8_t* data, uint32_t length);
  // 0 all written and buffered mode off; 3 end-of-medium warning while draining (buffered
  // writing stays on, and what is queued goes out at the next stop_writing or put_block);
  // 1 not writing; other drive results.
  int stop_writing();

  int start_reading(uint32_t capacity, bool threaded);
  // 0 a block copied (at most `length` bytes; `out_length` its full length); 1 not
  // reading; else a marker's code (3 at a filemark).
  int take_block(uint8_t* buffer, uint32_t length, uint32_t* out_length);
  int stop_reading();

  // The full blocks still queued, from the next one to drain, in ring order: their length
  // (0 at the end) and bytes.
  uint32_t first_full_block(const uint8_t** buffer);
  uint32_t next_full_block(const uint8_t** buffer);

  int mode() const { return mode_.load(std::memory_order_acquire); }
  bool worker_running() const { return worker_.joinable(); }
  uint32_t node_count() const { return ring_ ? ring_->node_count() : 0; }
  uint64_t block_counter() const { return block_counter_.load(std::memory_order_acquire); }
  // Bytes of queued blocks the drive has written since buffered mode started: what reached
  // the media, as against what is still queued.
  uint64_t bytes_drained() const { return bytes_drained_.load(std::memory_order_acquire); }

 private:
  void start(uint32_t capacity, bool threaded);
  void start_worker();
  void stop_worker();
  void worker_body();
  // The worker and the synchronous path share these; `by_worker` signals progress after
  // each node while the caller waits.
  int drain(bool by_worker);
  void fill(bool by_worker);
  void count_blocks(uint32_t bytes);
  void wait_for_progress();
  void free_ring();

  std::unique_ptr<block_ring> ring_;
  std::atomic<int> mode_{buffered_off};
  std::atomic<int> status_{0};  // 0 good, -1 while draining or filling, else the last error
  std::atomic<bool> latch_{false};
  std::atomic<bool> thread_stop_{false};
  std::atomic<bool> abort_{false};
  std::atomic<bool> producer_not_waiting_{true};
  std::atomic<bool> worker_busy_{false};
  std::atomic<bool> finishing_{false};
  std::atomic<uint64_t> block_counter_{0};
  std::atomic<uint64_t> bytes_drained_{0};
  int deferred_ = 0;  // a read result that came with data: the next fill's marker
  worker_signal work_;
  worker_signal progress_;
  std::thread worker_;
};

}  // namespace qr
