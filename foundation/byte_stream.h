#pragma once
// byte_stream: the buffered stream base. A derived class supplies raw_write, which consumes
// bytes, and raw_read, which produces them; the base keeps a ring of equal buffers in front of
// each direction so that the raw operations see whole buffers, and a push-back stack so that a
// reader can look ahead (peek).
//
// Writing fills the output ring; when the ring is full every buffer in it goes to raw_write in
// the order written, one call per buffer. write(nullptr, 0) (or flush()) passes on whatever is
// buffered, the last buffer partly filled. raw_write's results are not looked at here.
//
// Reading drains the input ring and refills it from raw_read, asking for one buffer's room at a
// time. A short answer marks the end of the data; the next time the ring runs dry raw_read is
// asked once more, and a second short answer ends the stream for good (until reset()). Read
// errors therefore look like the end of the data.
//
// Large transfers skip the copy: when nothing is buffered, whole buffers go straight between
// the caller's memory and the raw operations, in the same calls the ring would have made.
//
// Buffers are allocated on first use of their direction. The destructor frees them without a
// flush: a writer flushes before it lets its stream go. A stream belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qr {

class byte_stream {
 public:
  // Sizes below 1 count as 1.
  byte_stream(size_t buffer_size, size_t ring_nodes);
  virtual ~byte_stream();
  byte_stream(const byte_stream&) = delete;
  byte_stream& operator=(const byte_stream&) = delete;

  // Buffers `length` bytes and returns `length`. A null buffer flushes and returns 0.
  size_t write(const void* buffer, size_t length);
  size_t flush() { return write(nullptr, 0); }
  // Delivers up to `length` bytes, pushed-back bytes first; fewer only at the end of the data,
  // 0 once it is over.
  size_t read(void* buffer, size_t length);
  // Reads up to `n` bytes into `buffer` and pushes them back, so the next read returns them
  // again. Never takes more than the push-back stack can hold (buffer size - 1 bytes in all),
  // so nothing peeked is ever lost. Returns the number of bytes obtained.
  size_t peek(void* buffer, size_t n);
  // Drops everything buffered and pushed back and clears the end of the data.
  void reset();

  size_t buffer_size() const { return buffer_size_; }
  size_t ring_nodes() const { return ring_nodes_; }

 protected:
  // Consumes `length` bytes (a whole buffer, or the rest at a flush); the result is the
  // derived class's own (the base ignores it).
  virtual int raw_write(const void* buffer, size_t length) = 0;
  // Produces up to `length` bytes into `buffer`; fewer means the data has ended (for now).
  virtual size_t raw_read(void* buffer, size_t length) = 0;
  // The most bytes one raw_write may be handed: a buffer, unless a derived class takes more,
  // in which case buffers that lie one after another in the ring go out in one call (the
  // same bytes in the same order, in fewer calls of what is behind the stream).
  virtual size_t raw_write_limit() const { return buffer_size_; }

 private:
  enum end_state : uint8_t { open = 0, short_read = 1, ended = 2 };

  struct node {
    uint8_t* data = nullptr;
    size_t fill = 0;      // bytes held
    size_t position = 0;  // bytes already taken out
    end_state end = open;
    bool empty() const { return position == fill; }
  };

  struct ring {
    std::unique_ptr<uint8_t[]> memory;
    std::vector<node> nodes;
    size_t producer = 0;
    size_t consumer = 0;
  };

  void build(ring& r);
  size_t next(size_t index) const { return index + 1 == ring_nodes_ ? 0 : index + 1; }
  bool ring_empty(const ring& r) const;
  // Passes every node holding data to raw_write, from the consumer on, and empties it.
  void write_out();
  // Fills the input ring from raw_read, starting at the producer node.
  void refill();
  size_t pop_pushed_back(uint8_t* out, size_t length);

  size_t buffer_size_;
  size_t ring_nodes_;
  ring in_;
  ring out_;
  std::vector<uint8_t> pushed_back_;  // the top of the stack is the last element
};

}  // namespace qr
