#pragma once
// The circular list of data blocks between the tape stream and the drive. One side fills
// nodes (the stream when writing, the drive when reading), the other drains them; each side
// moves only its own cursor and turns only the nodes it owns at that moment (the filler
// empty into full or error marker, the drainer back into empty). Node states, cursors and
// counts are atomics published with release and read with acquire, so a node's bytes are
// visible to the other side before its state says so.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace qr {

enum node_state : int { node_empty = 0, node_full = 1, node_marker = 2 };

struct ring_node {
  std::unique_ptr<uint8_t[]> data;
  uint32_t length = 0;  // bytes held, or for an error marker its result code
  std::atomic<int> state{node_empty};
  ring_node* next = nullptr;
};

// Ring sizes: what the threaded and the unthreaded ring may hold, and the most nodes.
inline constexpr uint32_t threaded_budget = 0x200000;
inline constexpr uint32_t unthreaded_budget = 0x40000;
inline constexpr uint32_t most_nodes = 128;

uint32_t ring_node_count(uint32_t capacity, bool threaded);

class block_ring {
 public:
  block_ring(uint32_t capacity, uint32_t nodes);
  block_ring(const block_ring&) = delete;
  block_ring& operator=(const block_ring&) = delete;

  uint32_t capacity() const { return capacity_; }
  uint32_t node_count() const { return uint32_t(nodes_.size()); }
  uint32_t used() const { return used_.load(std::memory_order_acquire); }
  // (node count / 2 + used × 100) / node count.
  uint32_t fill_percent() const;

  // The filler's side.
  ring_node* producer() const { return producer_.load(std::memory_order_acquire); }
  // Publishes the producer node as full with `length` bytes (or as a marker) and moves on.
  void publish(node_state state, uint32_t length);

  // The drainer's side.
  ring_node* consumer() const { return consumer_.load(std::memory_order_acquire); }
  // Empties the consumer node and moves on.
  void release();

  // Full nodes from the consumer on, in ring order, for walking what is still queued; null
  // at the end. Only while the filler and the drainer stand still.
  ring_node* first_full();
  ring_node* next_full();

 private:
  uint32_t capacity_;
  std::vector<std::unique_ptr<ring_node>> nodes_;
  std::atomic<ring_node*> producer_;
  std::atomic<ring_node*> consumer_;
  ring_node* walk_ = nullptr;
  uint32_t walked_ = 0;
  std::atomic<uint32_t> used_{0};
};

}  // namespace qr
