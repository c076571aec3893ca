#include "devices/tape/block_ring.h"

#include <algorithm>

namespace qr {

uint32_t ring_node_count(uint32_t capacity, bool threaded) {
  if (capacity == 0) return 0;
  const uint32_t n = threaded ? threaded_budget / capacity
                              : (unthreaded_budget + capacity - 1) / capacity;
  return std::clamp<uint32_t>(n, 1, most_nodes);
}

block_ring::block_ring(uint32_t capacity, uint32_t nodes) : capacity_(capacity) {
  nodes_.reserve(nodes);
  for (uint32_t i = 0; i < nodes; ++i) {
    auto n = std::make_unique<ring_node>();
    n->data = std::make_unique<uint8_t[]>(capacity);
    nodes_.push_back(std::move(n));
  }
  for (size_t i = 0; i < nodes_.size(); ++i)
    nodes_[i]->next = nodes_[(i + 1) % nodes_.size()].get();
  producer_.store(nodes_.front().get());
  consumer_.store(nodes_.front().get());
}

uint32_t block_ring::fill_percent() const {
  const uint32_t n = node_count();
  return (n / 2 + used() * 100) / n;
}

void block_ring::publish(node_state state, uint32_t length) {
  ring_node* n = producer();
  n->length = length;
  used_.fetch_add(1, std::memory_order_acq_rel);
  n->state.store(state, std::memory_order_release);
  producer_.store(n->next, std::memory_order_release);
}

void block_ring::release() {
  ring_node* n = consumer();
  n->length = 0;
  used_.fetch_sub(1, std::memory_order_acq_rel);
  n->state.store(node_empty, std::memory_order_release);
  consumer_.store(n->next, std::memory_order_release);
}

ring_node* block_ring::first_full() {
  walk_ = consumer();
  walked_ = 0;
  return next_full();
}

ring_node* block_ring::next_full() {
  if (!walk_ || walked_ >= node_count() || walk_->state.load(std::memory_order_acquire) != node_full)
    return nullptr;
  ring_node* n = walk_;
  walk_ = walk_->next;
  ++walked_;
  return n;
}

}  // namespace qr
