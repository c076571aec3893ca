#include "foundation/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace qr {

byte_stream::byte_stream(size_t buffer_size, size_t ring_nodes)
    : buffer_size_(std::max<size_t>(buffer_size, 1)), ring_nodes_(std::max<size_t>(ring_nodes, 1)) {}

byte_stream::~byte_stream() = default;

void byte_stream::build(ring& r) {
  if (!r.memory) {
    // Left as it is: nothing is read from a node before it is filled.
    r.memory = std::make_unique_for_overwrite<uint8_t[]>(buffer_size_ * ring_nodes_);
    r.nodes.resize(ring_nodes_);
    for (size_t i = 0; i < ring_nodes_; ++i) r.nodes[i].data = r.memory.get() + i * buffer_size_;
  }
}

bool byte_stream::ring_empty(const ring& r) const {
  return std::all_of(r.nodes.begin(), r.nodes.end(), [](const node& n) { return n.empty(); });
}

void byte_stream::reset() {
  for (ring* r : {&in_, &out_}) {
    for (node& n : r->nodes) n.fill = n.position = 0, n.end = open;
    r->producer = r->consumer = 0;
  }
  pushed_back_.clear();
}

void byte_stream::write_out() {
  const size_t limit = std::max(raw_write_limit(), buffer_size_);
  size_t index = out_.consumer;
  for (size_t k = 0; k < ring_nodes_; ++k, index = next(index)) {
    node& n = out_.nodes[index];
    if (n.fill == 0) continue;
    // A full node runs on into the ones after it in memory (the ring's nodes are one block,
    // in order), as far as the limit allows.
    size_t length = n.fill;
    while (length % buffer_size_ == 0 && length + buffer_size_ <= limit && index + 1 < ring_nodes_ &&
           k + 1 < ring_nodes_ && out_.nodes[index + 1].fill != 0) {
      ++k;
      index = next(index);
      length += out_.nodes[index].fill;
      out_.nodes[index].fill = 0;
    }
    raw_write(n.data, length);
    n.fill = 0;
  }
  out_.consumer = out_.producer;
}

size_t byte_stream::write(const void* buffer, size_t length) {
  if (!buffer) {
    if (out_.memory) write_out();
    return 0;
  }
  build(out_);
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  size_t left = length;
  const size_t whole_ring = buffer_size_ * ring_nodes_;
  while (left > 0) {
    if (left >= whole_ring && ring_empty(out_)) {
      // The ring would fill and go out in these very calls: hand them the caller's bytes.
      const size_t step = std::max(buffer_size_, std::min(raw_write_limit(), whole_ring) /
                                                     buffer_size_ * buffer_size_);
      for (; left >= whole_ring; left -= whole_ring)
        for (size_t done = 0; done < whole_ring; done += step, p += step)
          raw_write(p, std::min(step, whole_ring - done));
      continue;
    }
    node& n = out_.nodes[out_.producer];
    const size_t take = std::min(buffer_size_ - n.fill, left);
    std::memcpy(n.data + n.fill, p, take);
    n.fill += take;
    p += take;
    left -= take;
    if (n.fill == buffer_size_) {
      out_.producer = next(out_.producer);
      if (out_.nodes[out_.producer].fill != 0) write_out();  // the ring is full
    }
  }
  return length;
}

void byte_stream::refill() {
  for (;;) {
    node& p = in_.nodes[in_.producer];
    if (p.empty()) p.fill = p.position = 0;
    const size_t room = buffer_size_ - p.fill;
    const size_t got = std::min(raw_read(p.data + p.fill, room), room);
    p.fill += got;
    if (got < room) {
      p.end = p.end == open ? short_read : ended;
      return;
    }
    // A full answer means the data goes on, however the node's earlier answers ended.
    p.end = open;
    in_.producer = next(in_.producer);
    if (!in_.nodes[in_.producer].empty()) return;  // the ring is full
  }
}

size_t byte_stream::pop_pushed_back(uint8_t* out, size_t length) {
  size_t done = 0;
  for (; done < length && !pushed_back_.empty(); ++done) {
    out[done] = pushed_back_.back();
    pushed_back_.pop_back();
  }
  return done;
}

size_t byte_stream::read(void* buffer, size_t length) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t done = pop_pushed_back(out, length);
  if (done == length) return done;
  build(in_);
  while (done < length) {
    node& c = in_.nodes[in_.consumer];
    if (c.empty()) {
      // Bytes of a last short answer are still delivered; only an emptied node ends reading.
      if (c.end == ended) break;
      c.fill = c.position = 0;
      if (in_.consumer == in_.producer && length - done >= buffer_size_) {
        // Nothing is buffered: one buffer's worth goes straight to the caller.
        const size_t got = std::min(raw_read(out + done, buffer_size_), buffer_size_);
        done += got;
        c.end = got == buffer_size_ ? open : c.end == open ? short_read : ended;
        continue;
      }
      refill();
    }
    const size_t take = std::min(c.fill - c.position, length - done);
    std::memcpy(out + done, c.data + c.position, take);
    c.position += take;
    done += take;
    if (c.empty() && c.end == open) in_.consumer = next(in_.consumer);
  }
  return done;
}

size_t byte_stream::peek(void* buffer, size_t n) {
  // What read takes from the stack first goes back on it, so the stack never holds more than
  // this many bytes afterwards.
  const size_t capacity = buffer_size_ - 1;
  const size_t got = read(buffer, std::min(n, capacity));
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  for (size_t i = got; i > 0; --i) pushed_back_.push_back(bytes[i - 1]);
  return got;
}

}  // namespace qr
