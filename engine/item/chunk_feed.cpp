#include "engine/item/chunk_feed.h"

#include <algorithm>
#include <cstring>

namespace qr::engine {

void chunk_feed::add(const uint8_t* data, size_t length) {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return chunks_.size() < capacity_ || done_; });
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

void chunk_feed::end(bool cut_short) {
  std::lock_guard guard(lock_);
  ended_ = true;
  cut_short_ = cut_short;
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

bool chunk_feed::cut_short() {
  std::lock_guard guard(lock_);
  return cut_short_;
}

void chunk_feed::finish() {
  std::lock_guard guard(lock_);
  done_ = true;
  for (std::vector<uint8_t>& chunk : chunks_) spent_.push_back(std::move(chunk));
  chunks_.clear();
  changed_.notify_all();
}

void fed_stream::read_from(chunk_feed& feed) {
  reset();
  feed_ = &feed;
  chunk_.clear();
  at_ = 0;
  ended_ = false;
}

size_t fed_stream::raw_read(void* buffer, size_t length) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < length) {
    if (at_ == chunk_.size()) {
      if (ended_ || feed_ == nullptr || !feed_->take(chunk_)) {
        ended_ = true;
        at_ = 0;
        break;
      }
      at_ = 0;
      continue;
    }
    const size_t n = std::min(length - done, chunk_.size() - at_);
    std::memcpy(out + done, chunk_.data() + at_, n);
    at_ += n;
    done += n;
  }
  return done;
}

}  // namespace qr::engine
