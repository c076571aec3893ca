/*
 * Moves tape blocks through a ring between the caller and the drive. In writing, put_block fills
 * nodes and drain writes them out; in reading, fill fetches blocks and take_block hands them over.
 * Either drain or fill runs on the worker thread, or on the caller's thread when there is no
 * worker. The two sides meet in the node states, in status_ and latch_, and in two signals: work_
 * wakes the worker, progress_ wakes the caller. A start call must come first, and the matching
 * stop call ends the mode.
 */
#include "devices/tape/scsi_drive.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace qr {
namespace {

constexpr int wait_period_ms = 300;
constexpr int stop_period_ms = 500;
// The worker is woken for writing only once the ring is this full, so it writes in bursts.
constexpr uint32_t wake_percent = 60;

}  // namespace

// abort_ makes a running drain or fill leave before its next node, and the join must come before
// the ring is freed because the worker uses its nodes. Blocks still queued are dropped.
scsi_drive::~scsi_drive() {
  abort_ = true;
  stop_worker();
  free_ring();
}

void scsi_drive::free_ring() { ring_.reset(); }

void scsi_drive::start(uint32_t capacity, bool threaded) {
  stop_worker();
  ring_ = std::make_unique<block_ring>(capacity, ring_node_count(capacity, threaded));
  status_ = 0;
  latch_ = false;
  abort_ = false;
  producer_not_waiting_ = true;
  finishing_ = false;
  block_counter_ = 0;
  bytes_drained_ = 0;
  deferred_ = 0;
  if (threaded) start_worker();
}

int scsi_drive::start_writing(uint32_t capacity, bool threaded) {
  if (mode() != buffered_off || capacity == 0) return buffered_refused;
  // Set before the worker starts, since its first pass picks fill or drain by the mode.
  mode_ = buffered_writing;
  start(capacity, threaded);
  return 0;
}

int scsi_drive::start_reading(uint32_t capacity, bool threaded) {
  if (mode() != buffered_off || capacity == 0) return buffered_refused;
  mode_ = buffered_reading;
  start(capacity, threaded);
  return 0;
}

void scsi_drive::start_worker() {
  thread_stop_ = false;
  worker_busy_ = false;
  work_.reset();
  progress_.reset();
  try {
    worker_ = std::thread([this] { worker_body(); });
  } catch (const std::system_error&) {
    // Without a thread the ring works synchronously.
  }
}

void scsi_drive::stop_worker() {
  if (!worker_.joinable()) return;
  // Set before the wake; otherwise the worker could wake, find the flag still clear and wait
  // again.
  thread_stop_ = true;
  work_.set();
  worker_.join();
}

void scsi_drive::worker_body() {
  worker_busy_ = true;
  while (!thread_stop_) {
    // Reset before the work, so that a wake arriving while working is not lost.
    work_.reset();
    if (mode() == buffered_reading) fill(true);
    else if (mode() == buffered_writing) drain(true);
    progress_.set();
    worker_busy_ = false;
    work_.wait(wait_period_ms);
    worker_busy_ = true;
  }
}

// While the flag is false the worker signals after each node instead of only at the end of its
// pass. Callers reset progress_ before they set work_, so that a quick answer is not lost, and
// look at the ring again afterwards.
void scsi_drive::wait_for_progress() {
  producer_not_waiting_ = false;
  progress_.wait(wait_period_ms);
  producer_not_waiting_ = true;
}

void scsi_drive::count_blocks(uint32_t bytes) {
  const int size = block_size();
  // With 512-byte blocks a transfer of 65536 bytes counts 128; with no fixed size it counts as one
  // block.
  block_counter_.fetch_add(size > 0 ? bytes / uint32_t(size) : 1, std::memory_order_acq_rel);
}

int scsi_drive::put_block(const uint8_t* data, uint32_t length) {
  if (mode() != buffered_writing || !ring_ || length == 0 || length > ring_->capacity())
    return buffered_refused;
  for (;;) {
    if (latch_) {
      const int s = status_;
      if (s > 0) {
        // The end-of-medium warning is reported once; the caller then goes on.
        if (s == tape_end_of_medium) status_ = 0;
        return s;
      }
      // Reached after an end-of-medium warning, which leaves the latch set with status 0; clearing
      // it lets the ring be written again. Other errors stay in status_, so later calls return
      // them too and queue nothing.
      latch_ = false;
    }
    ring_node* n = ring_->producer();
    if (n->state.load(std::memory_order_acquire) == node_empty) {
      std::memcpy(n->data.get(), data, length);
      ring_->publish(node_full, length);
      if (worker_running() && !worker_busy_ && ring_->fill_percent() > wake_percent) work_.set();
      return 0;
    }
    if (worker_running()) {
      progress_.reset();
      work_.set();
      wait_for_progress();
    } else {
      // Without a worker, blocks pile up until the ring is full, and this call then writes out the
      // whole queue.
      drain(false);
    }
  }
}

int scsi_drive::drain(bool by_worker) {
  if (latch_) return status_;
  status_ = -1;
  int result = 0;
  for (;;) {
    ring_node* n = ring_->consumer();
    if (n->state.load(std::memory_order_acquire) != node_full) break;
    if (abort_) {
      result = buffered_stopped;
      break;
    }
    uint32_t written = 0;
    const int r = write_blocks(n->data.get(), n->length, &written);
    // The warning can come with data, so the bytes are accounted for before the result ends the
    // loop; the same bytes are then not written again on the next medium.
    if ((r == tape_done || r == tape_end_of_medium) && written > 0) {
      count_blocks(written);
      bytes_drained_.fetch_add(std::min(written, n->length), std::memory_order_acq_rel);
      if (written < n->length) {
        // The drive took part of the block: the rest stays queued at the node's front.
        std::memmove(n->data.get(), n->data.get() + written, n->length - written);
        n->length -= written;
      } else {
        ring_->release();
      }
    } else if (r == tape_done) {
      result = tape_failed;  // nothing taken and no error: never spin on it
      break;
    }
    if (r != tape_done) {
      result = r;
      break;
    }
    if (by_worker && !finishing_ && !producer_not_waiting_) progress_.set();
  }
  // The status goes first because put_block tests the latch and then reads the status: in the
  // other order it could meet -1, clear the latch and miss the error.
  status_ = result;
  if (result != 0) latch_ = true;
  return result;
}

int scsi_drive::stop_writing() {
  if (mode() != buffered_writing || !ring_) return buffered_refused;
  latch_ = false;
  finishing_ = true;
  if (worker_running()) {
    if (status_ <= 0) {
      progress_.reset();
      work_.set();
      for (;;) {
        wait_for_progress();
        const int s = status_;
        // Status 0 alone may only mean that the worker has not begun its pass, so the next node
        // must be empty as well. An error ends the wait with blocks still queued.
        if (s >= 0 && (s != 0 || ring_->consumer()->state.load(std::memory_order_acquire) == node_empty))
          break;
        progress_.reset();
        work_.set();
      }
    }
  } else {
    drain(false);
  }
  const int s = status_;
  if (s == tape_end_of_medium) {
    // Buffered writing stays on: the caller closes this medium, loads the next and stops
    // again, which writes what is still queued there. The latch stays set meanwhile, so
    // the worker writes nothing behind the caller's end-of-medium marks.
    status_ = 0;
    latch_ = true;
    finishing_ = false;
    return s;
  }
  stop_worker();
  mode_ = buffered_off;
  return s;
}

void scsi_drive::fill(bool by_worker) {
  // A positive status means a marker was published; reading goes on only after take_block has
  // emptied the ring and cleared it.
  if (!ring_ || status_ != 0) return;
  status_ = -1;
  for (;;) {
    ring_node* n = ring_->producer();
    if (n->state.load(std::memory_order_acquire) != node_empty) break;
    if (abort_) {
      ring_->publish(node_marker, buffered_stopped);
      status_ = buffered_stopped;
      break;
    }
    if (deferred_ != 0) {
      const int d = deferred_;
      deferred_ = 0;
      ring_->publish(node_marker, uint32_t(d));
      status_ = d;
      break;
    }
    uint32_t got = 0;
    const int r = read_blocks(n->data.get(), ring_->capacity(), &got);
    if (got > 0) {
      count_blocks(got);
      ring_->publish(node_full, got);
      // A result that came with data waits one round, so take_block returns the block first and
      // the result's marker on the following call.
      deferred_ = r;
    } else {
      const int code = r != tape_done ? r : tape_failed;  // nothing read and no error
      ring_->publish(node_marker, uint32_t(code));
      status_ = code;
      break;
    }
    if (by_worker && !finishing_ && !producer_not_waiting_) progress_.set();
  }
  int running = -1;
  // Only the running value -1 becomes 0; a stop code set in the loop stays.
  status_.compare_exchange_strong(running, 0);
}

int scsi_drive::take_block(uint8_t* buffer, uint32_t length, uint32_t* out_length) {
  if (mode() != buffered_reading || !ring_) return buffered_refused;
  for (;;) {
    ring_node* n = ring_->consumer();
    const int state = n->state.load(std::memory_order_acquire);
    if (state == node_marker) {
      const int code = int(n->length);
      ring_->release();
      return code;
    }
    if (state == node_full) {
      const uint32_t n_bytes = std::min(length, n->length);
      std::memcpy(buffer, n->data.get(), n_bytes);
      // A 10240-byte block taken into 512 bytes copies 512 and reports 10240; the rest is lost
      // with the node's release.
      if (out_length) *out_length = n->length;
      ring_->release();
      return 0;
    }
    // Nothing queued: whatever stopped the filling has been delivered, so it may go on.
    int s = status_;
    if (s > 0) status_.compare_exchange_strong(s, 0);
    if (worker_running()) {
      progress_.reset();
      work_.set();
      wait_for_progress();
    } else {
      fill(false);
    }
  }
}

int scsi_drive::stop_reading() {
  if (mode() != buffered_reading || !ring_) return buffered_refused;
  if (worker_running()) {
    // Blocks read ahead but not taken are given up, so the tape may stand beyond the last block
    // the caller received.
    finishing_ = true;
    abort_ = true;
    stop_worker();
  }
  mode_ = buffered_off;
  return 0;
}

// The pointer leads into the ring itself and holds only while the block stays queued. After
// stop_writing returns the end-of-medium warning, the latch keeps the worker off the nodes until
// the next put_block or stop_writing.
uint32_t scsi_drive::first_full_block(const uint8_t** buffer) {
  ring_node* n = ring_ ? ring_->first_full() : nullptr;
  if (!n) return 0;
  *buffer = n->data.get();
  return n->length;
}

uint32_t scsi_drive::next_full_block(const uint8_t** buffer) {
  ring_node* n = ring_ ? ring_->next_full() : nullptr;
  if (!n) return 0;
  *buffer = n->data.get();
  return n->length;
}

}  // namespace qr
