#include "engine/item/chunk_feed.h"

namespace qr::engine {

void chunk_feed::add(const uint8_t* data, size_t length) {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return chunks_.size() < chunks_in_flight || done_; });
  // A worker that has its answer needs no more data.
  if (done_) return;
  bytes_added_ += length;
  std::vector<uint8_t> chunk;
  if (!spent_.empty()) {
    chunk = std::move(spent_.back());
    spent_.pop_back();
  }
  chunk.assign(data, data + length);
  chunks_.push_back(std::move(chunk));
  changed_.notify_all();
}

void chunk_feed::end(bool damaged) {
  std::lock_guard guard(lock_);
  ended_ = true;
  damaged_ = damaged;
  changed_.notify_all();
}

bool chunk_feed::done() {
  std::lock_guard guard(lock_);
  return done_;
}

void chunk_feed::wait_done() {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return done_; });
}

bool chunk_feed::take(std::vector<uint8_t>& chunk) {
  std::unique_lock guard(lock_);
  if (chunk.capacity() > 0) spent_.push_back(std::move(chunk));
  chunk = {};
  changed_.wait(guard, [&] { return !chunks_.empty() || ended_; });
  if (chunks_.empty()) return false;
  chunk = std::move(chunks_.front());
  chunks_.pop_front();
  changed_.notify_all();
  return true;
}

bool chunk_feed::damaged() {
  std::lock_guard guard(lock_);
  return damaged_;
}

void chunk_feed::finish() {
  std::lock_guard guard(lock_);
  done_ = true;
  for (std::vector<uint8_t>& chunk : chunks_) spent_.push_back(std::move(chunk));
  chunks_.clear();
  changed_.notify_all();
}

}  // namespace qr::engine
