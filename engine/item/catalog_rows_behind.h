#pragma once
// catalog_rows_behind: the catalogue rows of a backup, recorded on a thread of their own while
// the job thread goes on with the next file. Recording a row (its index keys, the lookup of
// its folder) took a sixth of the job thread of a backup of many small files, the thread that
// bounds such a backup.
//
// Rows are recorded one at a time, in the order they were handed over, each by the function
// that would have recorded it on the job thread, so the catalogue comes out as if the job
// thread had recorded them itself. Whoever reads or changes the catalogue otherwise while rows
// may be behind (the end of the backup, a plug-in that records its own rows) calls wait()
// first.
//
// At most `capacity` rows wait beside the batch being recorded, so memory stays bounded
// however far the recording falls behind; a row waits for others to join it no longer than
// `longest_wait`. The rows' memory stays the job thread's: the recording thread takes a batch
// of rows and hands the emptied slots back, and the job thread fills them again, so no string
// is freed on another thread than the one that made it (that makes the threads queue on the
// allocator's locks).
//
// The recording thread is started by the first row handed over, with the identity of the
// thread handing it (a thread inherits its creator's), and started anew when that thread's
// identity has changed since (sec::identity_epoch): rows are recorded as the job's user, as
// the job thread would have. Where no thread can be started, the rows are recorded as they
// are handed over.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/item/item_job.h"

namespace qr::engine {

class catalog_rows_behind {
 public:
  using file_recorder = std::function<void(const catalog_file_row&)>;
  using folder_recorder = std::function<void(const catalog_dir_row&)>;

  static constexpr size_t default_capacity = 2048;
  // Rows handed over before the recording thread is woken: waking a sleeping thread costs
  // about what recording a row does, and the thread keeps up with the job, so a wake-up a
  // row would take back much of what recording behind saves.
  static constexpr size_t wake_rows = 256;
  // How long a row handed over waits at most for others before it is taken up.
  static constexpr std::chrono::milliseconds longest_wait{500};

  // `thread_started` (may be empty) runs first on each recording thread.
  catalog_rows_behind(file_recorder files, folder_recorder folders,
                      std::function<void()> thread_started = {},
                      size_t capacity = default_capacity);
  // Waits for every row handed over.
  ~catalog_rows_behind();
  catalog_rows_behind(const catalog_rows_behind&) = delete;
  catalog_rows_behind& operator=(const catalog_rows_behind&) = delete;

  // One thread hands rows over (waiting while `capacity` rows wait) and waits for them.
  void add(const catalog_file_row& row);
  void add(const catalog_dir_row& row);
  // Returns once every row handed over has been recorded; the recording thread ends.
  void wait();
  // Any thread but the recording one: returns once every row handed over before the call has
  // been recorded (rows handed over meanwhile may still wait).
  void settle();

 private:
  struct slot {
    bool folder = false;
    catalog_file_row file;
    catalog_dir_row dir;
  };

  // Starts the recording thread when none runs with the caller's identity; false when no
  // thread can be started (the caller then records the row itself).
  bool start();
  // The slot to fill with the next row, once there is room (the lock held).
  slot& next_slot(std::unique_lock<std::mutex>& guard);
  // Counts the slot filled and wakes the recording thread when it sleeps (the lock held).
  void filled();
  // add: into a slot, or recorded here when no thread can be had.
  template <typename Row>
  void hand_over(const Row& row);
  void run();

  const file_recorder files_;
  const folder_recorder folders_;
  const std::function<void()> thread_started_;
  const size_t capacity_;
  std::mutex lock_;
  std::condition_variable changed_;
  // Filled by the job thread, and the batch the recording thread works through; each keeps
  // its slots' strings when they change hands.
  std::vector<slot> filling_;
  size_t filled_ = 0;
  std::vector<slot> recording_;
  uint64_t handed_ = 0;    // rows handed over
  uint64_t recorded_ = 0;  // rows recorded
  bool busy_ = false;     // the recording thread holds a batch
  size_t wanted_ = 0;     // settle() callers waiting: the rows go in however few
  bool closing_ = false;  // the thread ends once the rows are in
  std::thread thread_;
  uint64_t thread_epoch_ = 0;  // the identity it was started with
  bool no_thread_ = false;
};

}  // namespace qr::engine
