#pragma once
// A node of a compound index tree as the page cache holds it decoded. The page written from a
// node (platform/xbase/cdx_format.h) is the same whichever way the node holds its keys; the
// way chosen here is for the two costs of a big index under one lock, memory and the walk
// from the root:
// - Keys are kept without the pad bytes that end them (a 240-byte name key of 14 letters
//   takes 14 bytes), in a pool of bytes where neighbours with equal keys share one copy.
// - Each entry also has its first eight key bytes, in a dense array searched as integers;
//   key bytes elsewhere are read only between keys that begin alike. Keys of at most eight
//   bytes (numbers, dates, flags) are held there alone.
// - Everything a node holds lies in one block, within the node itself while it is small (the
//   interior nodes of long keys, which hold two entries): a step down the tree costs one or
//   two trips to memory rather than one for each array.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/xbase/cdx_format.h"

namespace qr::xbase::cdx {

// A key's bytes up to its last byte that is not the pad byte; the rest of the key is pad.
struct key_view {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// The significant part of a full key of f.key_length bytes.
key_view significant(const uint8_t* full, const key_format& f);

// The first eight bytes of the full key as they lie in memory.
inline uint64_t key_head(key_view k, uint8_t pad) {
  uint8_t bytes[8];
  std::memset(bytes, pad, sizeof bytes);
  std::memcpy(bytes, k.data, k.size < 8 ? k.size : 8);
  uint64_t v = 0;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}
// A head as an integer whose order is memcmp's order of the bytes.
inline uint64_t head_order(uint64_t head) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(head);
  return head;
}
inline uint64_t key_prefix(key_view k, uint8_t pad) { return head_order(key_head(k, pad)); }

// Orders two keys given by their significant parts as memcmp orders the full keys. `from`:
// bytes known to be equal already (those of equal prefixes), not compared again.
inline int compare_keys(key_view a, key_view b, uint8_t pad, size_t from = 0) {
  const size_t common = a.size < b.size ? a.size : b.size;
  // Eight bytes at a time, as numbers in the bytes' order: a call of memcmp costs more than
  // the few words keys that begin alike still have to compare.
  size_t at = from < common ? from : common;
  for (; at + 8 <= common; at += 8) {
    uint64_t x = 0, y = 0;
    std::memcpy(&x, a.data + at, 8);
    std::memcpy(&y, b.data + at, 8);
    if (x != y) return head_order(x) < head_order(y) ? -1 : 1;
  }
  for (; at < common; ++at)
    if (a.data[at] != b.data[at]) return a.data[at] < b.data[at] ? -1 : 1;
  // The shorter goes on with pad bytes; the longer has a byte other than the pad before its
  // end, which decides.
  for (size_t i = common; i < b.size; ++i)
    if (b.data[i] != pad) return pad < b.data[i] ? -1 : 1;
  for (size_t i = common; i < a.size; ++i)
    if (a.data[i] != pad) return a.data[i] < pad ? -1 : 1;
  return 0;
}

inline bool same_key(key_view a, key_view b) {
  return a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, a.size) == 0);
}

// The bytes of `key` an exterior entry takes from the key before it: the prefix the two full
// keys share, counted no further than key's significant part. Inline: a page written takes it
// once for each of its entries.
inline size_t shared_prefix(key_view previous, key_view key, uint8_t pad) {
  const size_t common = std::min(previous.size, key.size);
  // Eight bytes at a time: keys of a leaf share long prefixes (paths, padded numbers).
  size_t same = 0;
  for (; same + 8 <= common; same += 8) {
    uint64_t a = 0, b = 0;
    std::memcpy(&a, previous.data + same, 8);
    std::memcpy(&b, key.data + same, 8);
    if (a != b) {
      const uint64_t differ = a ^ b;
      same += std::endian::native == std::endian::little ? size_t(std::countr_zero(differ)) / 8
                                                         : size_t(std::countl_zero(differ)) / 8;
      break;
    }
  }
  if (same + 8 > common)
    while (same < common && previous.data[same] == key.data[same]) ++same;
  if (same < common || previous.size >= key.size) return same;
  size_t n = common;
  while (n < key.size && key.data[n] == pad) ++n;
  return n;
}

// A key to look for: its significant part, its prefix, and the record number that orders
// equal keys.
struct search_key {
  key_view key;
  uint64_t prefix = 0;
  uint32_t recno = 0;
};

class node {
 public:
  uint16_t attributes = node_leaf;
  uint32_t left = no_page;
  uint32_t right = no_page;
  // Leaves, kept up to date by the tree so that a fit test costs no pass over the keys: the
  // key bytes the entries store on the page (-1 when not known) and a bound on their record
  // numbers.
  int32_t stored_bytes = -1;
  uint32_t max_recno = 0;

  node() = default;
  explicit node(const key_format& f, uint16_t attrs = node_leaf) { reset(f, attrs); }
  node(node&& other) noexcept { take(other); }
  node& operator=(node&& other) noexcept;
  node(const node&) = delete;
  node& operator=(const node&) = delete;

  // An empty node of the format (every entry and every held byte dropped).
  void reset(const key_format& f, uint16_t attrs);
  // An empty node of the format that keeps the room it has, for nodes read one after another
  // into the same place.
  void clear(const key_format& f, uint16_t attrs);
  const key_format& format() const { return format_; }

  bool leaf() const { return (attributes & node_leaf) != 0; }
  bool root() const { return (attributes & node_root) != 0; }
  size_t count() const { return count_; }

  // Valid until this node next changes.
  key_view key(size_t i) const {
    if (short_keys_) {
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(heads() + i);
      if constexpr (std::endian::native == std::endian::little) {
        // A head is padded to eight bytes: the key ends after its last byte that is not pad.
        const uint64_t other = heads()[i] ^ (uint64_t(0x0101010101010101) * format_.pad);
        return key_view{bytes, other == 0 ? 0 : size_t(71 - std::countl_zero(other)) / 8};
      }
      size_t n = format_.key_length;
      while (n > 0 && bytes[n - 1] == format_.pad) --n;
      return key_view{bytes, n};
    }
    const uint32_t s = slots()[i];
    return key_view{pool() + (s >> 8), s & 0xFFu};
  }
  uint64_t prefix(size_t i) const { return head_order(heads()[i]); }
  uint32_t recno(size_t i) const { return recnos()[i]; }
  // Interior nodes: the page below the entry.
  uint32_t child(size_t i) const { return children()[i]; }
  // The entry's order against `k`: negative when the entry comes first.
  int compare(size_t i, const search_key& k) const {
    const uint64_t p = prefix(i);
    if (p != k.prefix) return p < k.prefix ? -1 : 1;
    if (!short_keys_) {
      const int c = compare_keys(key(i), k.key, format_.pad, 8);
      if (c != 0) return c;
    }
    const uint32_t r = recnos()[i];
    return r < k.recno ? -1 : r > k.recno ? 1 : 0;
  }
  // The first entry not before `k`.
  size_t lower_bound(const search_key& k) const;
  // Asks the processor to fetch all the node holds ahead of a search: at once, rather than
  // one trip to memory for each step of the search and each key it reads.
  void prefetch() const {
    const size_t end = size_t(pool_at_) + pool_used_;
    for (size_t at = 0; at < end; at += 64) __builtin_prefetch(data_ + at);
  }
  // The full key of an entry (pad bytes added), into `out`.
  void full_key(size_t i, std::string& out) const;

  // Inserts an entry before entry `at`; `child` is kept by interior nodes only. `key` may
  // point into this node.
  void insert(size_t at, key_view key, uint32_t recno, uint32_t child = no_page);
  // Adds an entry after the last, as a page being read adds them one after another: no gap
  // to open, and the key shares its bytes with the entry before when the two are equal. Goes
  // without growing in the room reserve() made. `key` must not point into this node.
  void push_back(key_view key, uint32_t recno, uint32_t child = no_page);
  void erase(size_t at);
  // Replaces an entry's key and record number (an interior node's bound of its child).
  void set_entry(size_t i, key_view key, uint32_t recno);
  void set_child(size_t i, uint32_t child) { children()[i] = child; }
  // Moves the entries from `from` on to the empty node `to`.
  void move_tail(size_t from, node& to);
  // Makes room for `entries` entries (and `pool_bytes` bytes of keys) without growing again.
  void reserve(size_t entries, size_t pool_bytes = 0);
  // The bytes this node holds outside itself.
  size_t heap_bytes() const { return heap_ ? heap_size_ : 0; }
  // The key bytes its entries use (one copy for neighbours with equal keys).
  size_t key_bytes() const { return live_pool_bytes(); }

 private:
  static constexpr size_t inline_bytes = 128;
  static constexpr size_t npos = size_t(-1);

  const uint64_t* heads() const { return reinterpret_cast<const uint64_t*>(data_); }
  uint64_t* heads() { return reinterpret_cast<uint64_t*>(data_); }
  const uint32_t* recnos() const { return reinterpret_cast<const uint32_t*>(data_ + recnos_at_); }
  uint32_t* recnos() { return reinterpret_cast<uint32_t*>(data_ + recnos_at_); }
  const uint32_t* slots() const { return reinterpret_cast<const uint32_t*>(data_ + slots_at_); }
  uint32_t* slots() { return reinterpret_cast<uint32_t*>(data_ + slots_at_); }
  const uint32_t* children() const {
    return reinterpret_cast<const uint32_t*>(data_ + children_at_);
  }
  uint32_t* children() { return reinterpret_cast<uint32_t*>(data_ + children_at_); }
  const uint8_t* pool() const { return data_ + pool_at_; }

  void take(node& other);
  // Lays the node out anew for `entries` entries and `pool_bytes` of key bytes, keeping what
  // it holds (the pool compacted).
  void relayout(size_t entries, size_t pool_bytes);
  size_t live_pool_bytes() const;
  uint32_t place(key_view key, size_t before, size_t after);

  key_format format_{};
  bool short_keys_ = false;  // keys of at most eight bytes: no slots and no pool
  uint8_t* data_ = inline_;
  std::unique_ptr<uint64_t[]> heap_;
  uint32_t heap_size_ = 0;
  uint16_t count_ = 0;
  uint16_t capacity_ = 0;
  bool with_children_ = false;
  // Where the arrays lie in data_: heads first, then record numbers, slots (long keys),
  // children (interior nodes) and the pool (long keys).
  uint32_t recnos_at_ = 0, slots_at_ = 0, children_at_ = 0, pool_at_ = 0;
  uint32_t pool_used_ = 0, pool_capacity_ = 0;
  alignas(8) uint8_t inline_[inline_bytes];
};

}  // namespace qr::xbase::cdx
