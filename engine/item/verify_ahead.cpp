#include "engine/item/verify_ahead.h"

#include <algorithm>

#include "engine/item/file_write_context.h"

namespace qr::engine {

pending_verify::pending_verify(const restore_place& place, uint64_t recorded_size)
    : place_(place), recorded_size_(recorded_size) {}

void pending_verify::add(const uint8_t* data, size_t length) {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return chunks_.size() < chunks_in_flight || finished_; });
  // A compare that has found its answer needs no more data.
  if (finished_) return;
  chunks_.emplace_back(data, data + length);
  changed_.notify_all();
}

void pending_verify::end(bool damaged) {
  std::lock_guard guard(lock_);
  ended_ = true;
  damaged_ = damaged;
  changed_.notify_all();
}

bool pending_verify::finished() {
  std::lock_guard guard(lock_);
  return finished_;
}

void pending_verify::wait_finished() {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return finished_; });
}

void pending_verify::compare() {
  file_write_context target;
  const bool opened = target.open_for_verify(place_) == fs::ok;
  outcome found = opened ? outcome::same : outcome::missing;
  bool damaged = false;
  for (;;) {
    std::vector<uint8_t> chunk;
    {
      std::unique_lock guard(lock_);
      changed_.wait(guard, [&] { return !chunks_.empty() || ended_; });
      if (chunks_.empty()) {
        damaged = damaged_;
        break;
      }
      chunk = std::move(chunks_.front());
      chunks_.pop_front();
      changed_.notify_all();
    }
    if (found == outcome::same && target.compare(chunk.data(), chunk.size()) != 0) {
      found = outcome::differs;
      // The job thread stops handing data over once the compare is finished.
      break;
    }
  }
  // The same answers as a compare on the job thread: a file that is not there is missing, and
  // stored data that did not come back whole or a file that goes on differs.
  if (found == outcome::same && (damaged || target.check_end() != 0)) found = outcome::differs;
  target.finish();
  target.close();
  std::lock_guard guard(lock_);
  result_ = found;
  finished_ = true;
  chunks_.clear();
  changed_.notify_all();
}

verify_ahead::verify_ahead(unsigned workers)
    : window_(2 * pool_threads(workers)),
      workers_(pool_threads(workers), [](pending_verify& pending) { pending.compare(); }) {}

verify_ahead::~verify_ahead() {
  // Open compares are ended, so the workers on them finish.
  for (const auto& pending : open_) pending->end(true);
}

std::shared_ptr<pending_verify> verify_ahead::start(const restore_place& place,
                                                   uint64_t recorded_size,
                                                   const report_fn& report) {
  settle(false, report);
  while (open_.size() >= window_) {
    // The oldest is ended (its data handed over) and runs: wait for it alone.
    std::shared_ptr<pending_verify> oldest = open_.front();
    open_.pop_front();
    oldest->wait_finished();
    report(*oldest);
  }
  auto pending = std::make_shared<pending_verify>(place, recorded_size);
  open_.push_back(pending);
  workers_.submit(pending);
  return pending;
}

void verify_ahead::settle(bool all, const report_fn& report) {
  while (!open_.empty()) {
    std::shared_ptr<pending_verify> oldest = open_.front();
    if (!all && !oldest->finished()) return;
    oldest->wait_finished();
    open_.pop_front();
    report(*oldest);
  }
}

}  // namespace qr::engine
