#include "platform/xbase/cdx_node.h"

#include <algorithm>

namespace qr::xbase::cdx {

key_view significant(const uint8_t* full, const key_format& f) {
  size_t n = f.key_length;
  // Eight bytes at a time through the long runs of blanks that end most text keys.
  uint64_t pads = 0;
  std::memset(&pads, f.pad, sizeof pads);
  // Four words to a step first: a 240-byte name key is mostly blanks.
  while (n >= 32) {
    uint64_t w[4];
    std::memcpy(w, full + n - 32, sizeof w);
    if (((w[0] ^ pads) | (w[1] ^ pads) | (w[2] ^ pads) | (w[3] ^ pads)) != 0) break;
    n -= 32;
  }
  while (n >= 8) {
    uint64_t word = 0;
    std::memcpy(&word, full + n - 8, sizeof word);
    if (word != pads) break;
    n -= 8;
  }
  while (n > 0 && full[n - 1] == f.pad) --n;
  return key_view{full, n};
}

node& node::operator=(node&& other) noexcept {
  if (this != &other) take(other);
  return *this;
}

void node::take(node& other) {
  attributes = other.attributes;
  left = other.left;
  right = other.right;
  stored_bytes = other.stored_bytes;
  max_recno = other.max_recno;
  format_ = other.format_;
  short_keys_ = other.short_keys_;
  count_ = other.count_;
  capacity_ = other.capacity_;
  with_children_ = other.with_children_;
  recnos_at_ = other.recnos_at_;
  slots_at_ = other.slots_at_;
  children_at_ = other.children_at_;
  pool_at_ = other.pool_at_;
  pool_used_ = other.pool_used_;
  pool_capacity_ = other.pool_capacity_;
  heap_size_ = other.heap_size_;
  if (other.heap_) {
    heap_ = std::move(other.heap_);
    data_ = reinterpret_cast<uint8_t*>(heap_.get());
  } else {
    heap_.reset();
    std::memcpy(inline_, other.inline_, inline_bytes);
    data_ = inline_;
  }
  other.reset(other.format_, node_leaf);
}

void node::clear(const key_format& f, uint16_t attrs) {
  std::unique_ptr<uint64_t[]> room = std::move(heap_);
  const uint32_t room_size = heap_size_;
  reset(f, attrs);
  heap_ = std::move(room);
  heap_size_ = heap_ ? room_size : 0;
}

void node::reset(const key_format& f, uint16_t attrs) {
  format_ = f;
  short_keys_ = f.key_length <= 8;
  attributes = attrs;
  left = right = no_page;
  stored_bytes = -1;
  max_recno = 0;
  heap_.reset();
  heap_size_ = 0;
  data_ = inline_;
  count_ = capacity_ = 0;
  with_children_ = false;
  recnos_at_ = slots_at_ = children_at_ = pool_at_ = 0;
  pool_used_ = pool_capacity_ = 0;
}

size_t node::live_pool_bytes() const {
  size_t bytes = 0;
  if (short_keys_) return bytes;
  for (size_t i = 0; i < count_; ++i)
    if (i == 0 || slots()[i] != slots()[i - 1]) bytes += slots()[i] & 0xFFu;
  return bytes;
}

void node::relayout(size_t entries, size_t pool_bytes) {
  const bool with_children = !leaf();
  const size_t recnos_at = 8 * entries;
  const size_t slots_at = recnos_at + 4 * entries;
  const size_t children_at = slots_at + (short_keys_ ? 0 : 4 * entries);
  const size_t pool_at = children_at + (with_children ? 4 * entries : 0);
  if (short_keys_) pool_bytes = 0;
  // A node that fits within itself keeps all of that room for key bytes.
  if (!short_keys_ && pool_at + pool_bytes <= inline_bytes) pool_bytes = inline_bytes - pool_at;
  size_t total = pool_at + pool_bytes;
  // An empty node (cleared for a read) lays itself out in the room it kept, nothing to move,
  // and gives its keys all of that room.
  const bool reuse = total > inline_bytes && count_ == 0 && heap_ && heap_size_ >= total;
  if (reuse && !short_keys_) {
    pool_bytes = heap_size_ - pool_at;
    total = heap_size_;
  }

  alignas(8) uint8_t scratch[inline_bytes];
  std::unique_ptr<uint64_t[]> fresh;
  uint8_t* out = scratch;
  if (reuse) {
    fresh = std::move(heap_);
    out = reinterpret_cast<uint8_t*>(fresh.get());
  } else if (total > inline_bytes) {
    fresh.reset(new uint64_t[(total + 7) / 8]);
    out = reinterpret_cast<uint8_t*>(fresh.get());
  }
  std::memcpy(out, heads(), 8 * size_t(count_));
  std::memcpy(out + recnos_at, recnos(), 4 * size_t(count_));
  if (with_children && with_children_)
    std::memcpy(out + children_at, children(), 4 * size_t(count_));
  // Key bytes anew, without those no entry uses any longer (replaced bounds, erased entries).
  size_t used = 0;
  if (!short_keys_) {
    auto* new_slots = reinterpret_cast<uint32_t*>(out + slots_at);
    uint8_t* new_pool = out + pool_at;
    uint32_t previous_old = 0, previous_new = 0;
    for (size_t i = 0; i < count_; ++i) {
      const uint32_t s = slots()[i];
      if (i > 0 && s == previous_old) {
        new_slots[i] = previous_new;
        continue;
      }
      const size_t length = s & 0xFFu;
      std::memcpy(new_pool + used, pool() + (s >> 8), length);
      previous_old = s;
      previous_new = new_slots[i] = uint32_t(used << 8 | length);
      used += length;
    }
  }

  if (fresh) {
    if (!reuse) heap_size_ = uint32_t((total + 7) / 8 * 8);
    heap_ = std::move(fresh);
    data_ = reinterpret_cast<uint8_t*>(heap_.get());
  } else {
    std::memcpy(inline_, scratch, total);
    heap_.reset();
    heap_size_ = 0;
    data_ = inline_;
  }
  capacity_ = uint16_t(entries);
  with_children_ = with_children;
  recnos_at_ = uint32_t(recnos_at);
  slots_at_ = uint32_t(slots_at);
  children_at_ = uint32_t(children_at);
  pool_at_ = uint32_t(pool_at);
  pool_used_ = uint32_t(used);
  pool_capacity_ = uint32_t(pool_bytes);
}

size_t node::lower_bound(const search_key& k) const {
  size_t lo = 0, hi = count_;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (compare(mid, k) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

void node::full_key(size_t i, std::string& out) const {
  const key_view k = key(i);
  out.assign(reinterpret_cast<const char*>(k.data), k.size);
  out.resize(format_.key_length, char(format_.pad));
}

// The pool offset for a key: that of the entry `before` or `after` it when it equals theirs
// (npos for no such entry), or a fresh copy. `k` must not point into this node.
uint32_t node::place(key_view k, size_t before, size_t after) {
  if (before != npos && same_key(key(before), k)) return slots()[before];
  if (after != npos && same_key(key(after), k)) return slots()[after];
  if (pool_used_ + k.size > pool_capacity_)
    relayout(capacity_, 2 * (live_pool_bytes() + k.size) + 16);
  const size_t offset = pool_used_;
  std::memcpy(data_ + pool_at_ + offset, k.data, k.size);
  pool_used_ += uint32_t(k.size);
  return uint32_t(offset << 8 | k.size);
}

namespace {

// A key that points into the node it goes into is copied out first: growing the node moves
// the bytes.
struct key_copy {
  uint8_t bytes[max_key_length];
  key_view take(key_view k, const uint8_t* begin, size_t size) {
    if (k.size > 0 && k.data >= begin && k.data < begin + size) {
      std::memcpy(bytes, k.data, k.size);
      k.data = bytes;
    }
    return k;
  }
};

template <typename T>
void open_gap(T* array, size_t at, size_t count) {
  std::memmove(array + at + 1, array + at, (count - at) * sizeof(T));
}

template <typename T>
void close_gap(T* array, size_t at, size_t count) {
  std::memmove(array + at, array + at + 1, (count - at - 1) * sizeof(T));
}

}  // namespace

void node::insert(size_t at, key_view k, uint32_t recno, uint32_t child) {
  key_copy copy;
  k = copy.take(k, data_, heap_ ? heap_size_ : inline_bytes);
  // Half as much again: leaves grow a few entries at a time to about twice their size after
  // a split, and a node's room beyond its entries is memory the whole index pays for.
  if (count_ == capacity_)
    relayout(size_t(capacity_) + std::max<size_t>(4, capacity_ / 2), pool_capacity_);
  const uint64_t head = key_head(k, format_.pad);
  uint32_t slot = 0;
  if (!short_keys_) slot = place(k, at > 0 ? at - 1 : npos, at < count_ ? at : npos);
  open_gap(heads(), at, count_);
  open_gap(recnos(), at, count_);
  if (!short_keys_) open_gap(slots(), at, count_);
  if (with_children_) open_gap(children(), at, count_);
  heads()[at] = head;
  recnos()[at] = recno;
  if (!short_keys_) slots()[at] = slot;
  if (with_children_) children()[at] = child;
  ++count_;
}

void node::push_back(key_view k, uint32_t recno, uint32_t child) {
  if (count_ == capacity_ || (!short_keys_ && pool_used_ + k.size > pool_capacity_)) {
    insert(count_, k, recno, child);
    return;
  }
  const size_t i = count_;
  heads()[i] = key_head(k, format_.pad);
  recnos()[i] = recno;
  if (!short_keys_) {
    if (i > 0 && same_key(key(i - 1), k)) {
      slots()[i] = slots()[i - 1];
    } else {
      std::memcpy(data_ + pool_at_ + pool_used_, k.data, k.size);
      slots()[i] = uint32_t(pool_used_) << 8 | uint32_t(k.size);
      pool_used_ += uint32_t(k.size);
    }
  }
  if (with_children_) children()[i] = child;
  ++count_;
}

void node::erase(size_t at) {
  close_gap(heads(), at, count_);
  close_gap(recnos(), at, count_);
  if (!short_keys_) close_gap(slots(), at, count_);
  if (with_children_) close_gap(children(), at, count_);
  --count_;
}

void node::set_entry(size_t i, key_view k, uint32_t recno) {
  recnos()[i] = recno;
  if (same_key(key(i), k)) return;
  key_copy copy;
  k = copy.take(k, data_, heap_ ? heap_size_ : inline_bytes);
  if (!short_keys_) {
    // The old bytes may be shared with a neighbour: a new key never goes over them. Bytes of
    // its own that are long enough take the new key in place (a bound moved up along a run of
    // appends, where every key has the same length), so that the pool does not grow.
    const uint32_t old = slots()[i];
    const bool shared =
        (i > 0 && slots()[i - 1] == old) || (i + 1 < count_ && slots()[i + 1] == old);
    const bool beside = (i > 0 && same_key(key(i - 1), k)) || (i + 1 < count_ && same_key(key(i + 1), k));
    if (!shared && !beside && k.size <= (old & 0xFFu)) {
      std::memcpy(data_ + pool_at_ + (old >> 8), k.data, k.size);
      slots()[i] = (old & ~0xFFu) | uint32_t(k.size);
    } else {
      slots()[i] = place(k, i > 0 ? i - 1 : npos, i + 1 < count_ ? i + 1 : npos);
    }
  }
  heads()[i] = key_head(k, format_.pad);
}

void node::move_tail(size_t from, node& to) {
  // Room for the tail's key bytes too, so that the keys moved go in without the node growing
  // again and again on the way.
  size_t key_bytes = 0;
  if (!short_keys_)
    for (size_t i = from; i < count_; ++i)
      if (i == from || slots()[i] != slots()[i - 1]) key_bytes += slots()[i] & 0xFFu;
  to.reserve(count_ - from, key_bytes);
  for (size_t i = from; i < count_; ++i)
    to.insert(to.count(), key(i), recno(i), with_children_ ? child(i) : no_page);
  count_ = uint16_t(from);
}

void node::reserve(size_t entries, size_t pool_bytes) {
  if (entries > capacity_ || pool_bytes > pool_capacity_)
    relayout(std::max<size_t>(entries, capacity_), std::max<size_t>(pool_bytes, pool_capacity_));
}

}  // namespace qr::xbase::cdx
