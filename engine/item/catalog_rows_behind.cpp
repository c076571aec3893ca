#include "engine/item/catalog_rows_behind.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <type_traits>
#include <utility>

#include "platform/security/thread_identity.h"

namespace qr::engine {

catalog_rows_behind::catalog_rows_behind(file_recorder files, folder_recorder folders,
                                         std::function<void()> thread_started, size_t capacity)
    : files_(std::move(files)),
      folders_(std::move(folders)),
      thread_started_(std::move(thread_started)),
      capacity_(std::max<size_t>(capacity, 1)) {}

catalog_rows_behind::~catalog_rows_behind() { wait(); }

bool catalog_rows_behind::start() {
  if (thread_.joinable() && sec::identity_epoch() == thread_epoch_) return true;
  wait();
  if (no_thread_) return false;
  try {
    thread_epoch_ = sec::identity_epoch();
    thread_ = std::thread([this] { run(); });
    return true;
  } catch (const std::system_error&) {
    // No thread to be had: the rows are recorded on the caller's, as without this.
    no_thread_ = true;
    return false;
  }
}

catalog_rows_behind::slot& catalog_rows_behind::next_slot(std::unique_lock<std::mutex>& guard) {
  changed_.wait(guard, [&] { return filled_ < capacity_; });
  // Slots are made here, on the job thread, and kept: the recording thread only reads them.
  if (filling_.size() <= filled_) filling_.resize(filled_ + 1);
  return filling_[filled_];
}

void catalog_rows_behind::filled() {
  ++filled_;
  ++handed_;
  // A recording thread that holds a batch looks for the next one when it is through; one
  // that sleeps is woken for a batch worth it, or when the job would wait for room.
  if (!busy_ && (filled_ == wake_rows || filled_ == capacity_)) changed_.notify_all();
}

template <typename Row>
void catalog_rows_behind::hand_over(const Row& row) {
  constexpr bool folder = std::is_same_v<Row, catalog_dir_row>;
  if (!start()) {
    if constexpr (folder)
      folders_(row);
    else
      files_(row);
    return;
  }
  std::unique_lock guard(lock_);
  slot& s = next_slot(guard);
  s.folder = folder;
  // Into the slot's own strings: their memory is reused, not made again.
  if constexpr (folder)
    s.dir = row;
  else
    s.file = row;
  filled();
}

void catalog_rows_behind::add(const catalog_file_row& row) { hand_over(row); }
void catalog_rows_behind::add(const catalog_dir_row& row) { hand_over(row); }

void catalog_rows_behind::run() {
  if (thread_started_) thread_started_();
  std::unique_lock guard(lock_);
  for (;;) {
    // A few rows wait for more no longer than longest_wait: a backup of big files hands one
    // over now and then, and the catalogue shows them as they are stored.
    changed_.wait_for(guard, longest_wait, [&] {
      return filled_ >= std::min(wake_rows, capacity_) || (filled_ > 0 && wanted_ > 0) ||
             closing_;
    });
    if (filled_ == 0) {
      if (closing_) return;
      continue;
    }
    // The filled slots become this thread's batch, and the batch it went through before
    // goes back to be filled.
    filling_.swap(recording_);
    const size_t count = filled_;
    filled_ = 0;
    busy_ = true;
    changed_.notify_all();
    guard.unlock();
    for (size_t i = 0; i < count; ++i) {
      const slot& s = recording_[i];
      // A row that fails is not recorded, as on the job thread; the rows after it still are.
      try {
        if (s.folder)
          folders_(s.dir);
        else
          files_(s.file);
      } catch (const std::exception&) {
      }
    }
    guard.lock();
    busy_ = false;
    recorded_ += count;
    changed_.notify_all();
  }
}

void catalog_rows_behind::settle() {
  std::unique_lock guard(lock_);
  const uint64_t target = handed_;
  if (recorded_ >= target) return;
  ++wanted_;
  changed_.notify_all();
  changed_.wait(guard, [&] { return recorded_ >= target; });
  --wanted_;
}

void catalog_rows_behind::wait() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard guard(lock_);
    closing_ = true;
    changed_.notify_all();
  }
  thread_.join();
  closing_ = false;
}

}  // namespace qr::engine
