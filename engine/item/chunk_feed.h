#pragma once
// chunk_feed: the stored data of one file, handed from the job thread, which reads the set,
// to the worker that uses it, in chunks. At most `capacity` chunks wait at a time, so
// the job thread runs no further ahead of the worker than that; once the worker is done
// (it has its answer, or it gave up) further data is dropped rather than waited on.
//
// The chunks' memory is the job thread's: a worker hands each chunk back when it takes the
// next, and the job thread refills those it got back. Memory freed on another thread than
// the one that took it makes the threads queue on the allocator's locks. A feed freed on the
// job thread leaves its chunks to that thread's next feeds, and the feed holds its chunks in
// place: a restore of many small files otherwise spends much of the job thread's time taking
// and freeing a chunk and a queue for every file.
//
// fed_stream reads a feed as a stream, so a worker inflates the stored data it is fed as the
// job thread would inflate it from the set.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/blowfish.h"
#include "foundation/byte_stream.h"

namespace qr::engine {

// Memory for bytes that are written over as soon as it is sized: sizing it zeroes nothing.
template <typename T>
struct uninitialized_allocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = uninitialized_allocator<U>;
  };
  uninitialized_allocator() = default;
  template <typename U>
  uninitialized_allocator(const uninitialized_allocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// The bytes of one chunk.
using chunk_bytes = std::vector<uint8_t, uninitialized_allocator<uint8_t>>;

class chunk_feed {
 public:
  static constexpr size_t chunks_in_flight = 16;

  // At most `capacity` chunks wait at a time (1 to chunks_in_flight).
  explicit chunk_feed(size_t capacity = chunks_in_flight);
  // The job thread keeps the chunks for its next feeds.
  ~chunk_feed();
  chunk_feed(const chunk_feed&) = delete;
  chunk_feed& operator=(const chunk_feed&) = delete;

  // --- Job thread ---
  // The next stretch of the data; waits while the worker is that far behind.
  void add(const uint8_t* data, size_t length);
  // add in two steps, for data written straight into the chunk: room for up to `length` bytes
  // (waiting as add does), or null when the worker needs no more data; then commit with the
  // length written. Room not committed is used by the next call.
  uint8_t* room(size_t length);
  void commit(size_t length);
  // No more data; `cut_short`: the data ended before the stored body did (the job stopped, or
  // the feed was given up), so what is missing is no sign of damage. `set_damaged`: the set
  // was damaged where the body was read, so a body of the right length may still not be the
  // file's.
  void end(bool cut_short = false, bool set_damaged = false);
  bool done();
  void wait_done();
  // The bytes added so far.
  size_t bytes_added() const { return bytes_added_; }

  // --- Worker ---
  // The next chunk in place of `chunk` (which is handed back), waiting for it; false once the
  // data has ended and every chunk was taken (`chunk` is then kept, for the next feed).
  bool take(chunk_bytes& chunk);
  // Known once take has answered false.
  bool cut_short();
  bool set_damaged();
  // The worker has finished: what is left is dropped and the job thread is let go.
  void finish();

 private:
  const size_t capacity_;
  std::mutex lock_;
  std::condition_variable changed_;
  using chunk = chunk_bytes;

  // The chunks waiting, chunks_count_ of them from chunks_head_ on. The slots beyond hold the
  // chunks the worker handed back, for the job thread to refill.
  std::array<chunk, chunks_in_flight> chunks_;
  size_t chunks_head_ = 0;
  size_t chunks_count_ = 0;
  size_t bytes_added_ = 0;                   // job thread only
  size_t filling_ = 0;                       // the slot room() lent (job thread only)
  bool lent_ = false;                        // and not yet committed
  bool ended_ = false;
  bool cut_short_ = false;
  bool set_damaged_ = false;
  bool done_ = false;
};

// A body fed with a cipher comes a block a chunk, deciphered by the worker: a leading byte
// holds the block's pad count, with fed_enciphered when the payload is to be deciphered; the
// payload follows as the set stores it. The data is the payload's first (size - pad) bytes,
// as the set reader gives.
inline constexpr uint8_t fed_enciphered = 0x80;
inline constexpr uint8_t fed_pad_mask = 0x07;

// A feed read as a stream (worker): every read is answered in full until the feed has ended,
// as the transport answers. With a cipher the chunks are blocks to decipher first.
class fed_stream : public byte_stream {
 public:
  static constexpr size_t piece = 32768;

  fed_stream() : byte_stream(piece, 1) {}
  // Reads `feed` from its start, keeping the stream's buffers (a worker's next file). The
  // chunk held from the previous feed goes to this one for the job thread to refill.
  void read_from(chunk_feed& feed, const blowfish* cipher);
  // The next stretch of the data where the chunk holds it, without a copy; it stays valid
  // until the next call. False at the feed's end. For a reader that takes no read() of the
  // same feed.
  bool next_span(const uint8_t*& data, size_t& length);

 protected:
  int raw_write(const void*, size_t) override { return 0; }
  size_t raw_read(void* buffer, size_t length) override;

 private:
  // The next chunk, deciphered when it is an enciphered block; false at the feed's end.
  bool take();
  // Whether data is left in the chunk, taking the next one when it is used up.
  bool holds_data();

  chunk_feed* feed_ = nullptr;
  const blowfish* cipher_ = nullptr;
  chunk_bytes chunk_;
  size_t at_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace qr::engine
