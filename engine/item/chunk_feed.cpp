#include "engine/item/chunk_feed.h"

#include <algorithm>
#include <cstring>

namespace qr::engine {

namespace {

// The chunks the calling thread's feeds left behind, for its next feeds to fill. Enough for a
// window of open files; a chunk beyond them is freed.
constexpr size_t kept_chunks = 256;
// Chunks smaller than this are not kept: they were cut to the data they held, and a block
// read into one would first have to grow it.
constexpr size_t kept_min_capacity = 16384;

std::vector<chunk_bytes>& thread_chunks() {
  thread_local std::vector<chunk_bytes> kept;
  return kept;
}

// Keeps `c` for the calling thread's next feeds, or frees it.
void keep(chunk_bytes&& c) {
  std::vector<chunk_bytes>& kept = thread_chunks();
  if (c.capacity() >= kept_min_capacity && kept.size() < kept_chunks) kept.push_back(std::move(c));
}

}  // namespace

chunk_feed::chunk_feed(size_t capacity)
    : capacity_(std::clamp<size_t>(capacity, 1, chunks_in_flight)) {}

chunk_feed::~chunk_feed() {
  for (chunk& c : chunks_) keep(std::move(c));
}

void chunk_feed::add(const uint8_t* data, size_t length) {
  uint8_t* const into = room(length);
  if (into == nullptr) return;
  if (length > 0) std::memcpy(into, data, length);
  commit(length);
}

uint8_t* chunk_feed::room(size_t length) {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return chunks_count_ < capacity_ || done_; });
  // A worker that has its answer needs no more data.
  if (done_) return nullptr;
  // The slot after the waiting chunks: the worker takes none beyond them, so it is written
  // without the lock until it is committed.
  filling_ = (chunks_head_ + chunks_count_) % chunks_in_flight;
  lent_ = true;
  chunk& slot = chunks_[filling_];
  // A chunk cut to a small file's data (commit) gives way to a kept one rather than grow.
  if (std::vector<chunk>& kept = thread_chunks(); slot.capacity() < length && !kept.empty()) {
    slot = std::move(kept.back());
    kept.pop_back();
  }
  slot.resize(length);
  return slot.data();
}

void chunk_feed::commit(size_t length) {
  // A chunk filled to less than half waits as a copy of its own size, and the room it was
  // read into goes to the next feed: a window of many small files then holds their bytes,
  // not a block's room each. The slot is the job thread's until it is counted below.
  chunk& slot = chunks_[filling_];
  lent_ = false;
  if (length <= slot.capacity() / 2) {
    chunk fitted(slot.begin(), slot.begin() + std::ptrdiff_t(length));
    slot.swap(fitted);
    keep(std::move(fitted));
  }
  std::lock_guard guard(lock_);
  // The worker finished in the meantime: the data is not wanted.
  if (done_) return;
  slot.resize(length);
  bytes_added_ += length;
  ++chunks_count_;
  changed_.notify_all();
}

void chunk_feed::end(bool cut_short, bool set_damaged) {
  // Room lent and never filled (the body ended) goes to the next feed rather than stay with
  // this one for as long as it is open.
  if (lent_) {
    keep(std::move(chunks_[filling_]));
    chunk().swap(chunks_[filling_]);
    lent_ = false;
  }
  std::lock_guard guard(lock_);
  ended_ = true;
  cut_short_ = cut_short;
  set_damaged_ = set_damaged;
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

bool chunk_feed::take(chunk_bytes& taken) {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return chunks_count_ > 0 || ended_; });
  if (chunks_count_ == 0) return false;
  // The chunk handed back takes the slot of the one taken, for the job thread to refill once
  // the ring comes round to it (or to keep when the feed is freed).
  taken.swap(chunks_[chunks_head_]);
  chunks_head_ = (chunks_head_ + 1) % chunks_in_flight;
  --chunks_count_;
  changed_.notify_all();
  return true;
}

bool chunk_feed::cut_short() {
  std::lock_guard guard(lock_);
  return cut_short_;
}

bool chunk_feed::set_damaged() {
  std::lock_guard guard(lock_);
  return set_damaged_;
}

void chunk_feed::finish() {
  std::lock_guard guard(lock_);
  done_ = true;
  // What is left stays in its slots, to be refilled or kept when the feed is freed.
  chunks_count_ = 0;
  changed_.notify_all();
}

void fed_stream::read_from(chunk_feed& feed, const blowfish* cipher) {
  reset();
  feed_ = &feed;
  cipher_ = cipher;
  chunk_.clear();
  at_ = end_ = 0;
  ended_ = false;
}

bool fed_stream::take() {
  at_ = end_ = 0;
  if (feed_ == nullptr || !feed_->take(chunk_)) return false;
  end_ = chunk_.size();
  if (cipher_ == nullptr || chunk_.empty()) return true;
  const uint8_t lead = chunk_[0];
  const size_t stored = chunk_.size() - 1;
  if ((lead & fed_enciphered) != 0) {
    // Deciphering takes whole cipher blocks; only a damaged header gives a payload of another
    // size, whose last block is then completed with zero bytes.
    chunk_.resize(1 + blowfish_padded_length(stored), 0);
    cipher_->decrypt(chunk_.data() + 1, chunk_.data() + 1, stored);
  }
  at_ = 1;
  end_ = 1 + (stored - std::min<size_t>(stored, lead & fed_pad_mask));
  return true;
}

bool fed_stream::holds_data() {
  while (at_ == end_) {
    if (ended_ || !take()) {
      ended_ = true;
      return false;
    }
  }
  return true;
}

bool fed_stream::next_span(const uint8_t*& data, size_t& length) {
  if (!holds_data()) return false;
  data = chunk_.data() + at_;
  length = end_ - at_;
  at_ = end_;
  return true;
}

size_t fed_stream::raw_read(void* buffer, size_t length) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < length && holds_data()) {
    const size_t n = std::min(length - done, end_ - at_);
    std::memcpy(out + done, chunk_.data() + at_, n);
    at_ += n;
    done += n;
  }
  return done;
}

}  // namespace qr::engine
