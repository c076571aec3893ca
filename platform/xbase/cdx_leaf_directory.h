#pragma once
// The first entries of a tag's leaves, in leaf order: where an insert of keys in no order
// finds its leaf with one binary search over a compact array, instead of a walk down a tree
// that is some twenty levels deep for long keys. Only a guess that may lag behind the tree:
// the tree checks the leaf it names before it puts anything there.
//
// A million rows make tens of thousands of leaves: a plain binary search over them waits for
// memory at most of its steps. So every `block`-th first key's first sixteen bytes are kept
// apart too, in arrays small enough to stay in the processor's cache, and they narrow the
// search to one block of neighbours first; and long keys keep their second eight bytes beside
// the first, so that keys that begin alike (names, paths) are told apart without reading
// their bytes.

#include <cstdint>
#include <vector>

#include "platform/xbase/cdx_node.h"

namespace qr::xbase {

class cdx_leaf_directory {
 public:
  // First keys in each block the small array narrows a search to.
  static constexpr size_t block = 32;

  void clear();
  bool empty() const { return leaves_.empty(); }
  size_t size() const { return leaves_.size(); }
  // Adds the next leaf to the right, with its first entry.
  void add(uint32_t leaf, const cdx::node& n);
  // The leaf whose first entry is the last not after `key` (the first leaf when none is).
  uint32_t find(const cdx::search_key& key, uint8_t pad, bool short_keys) const;

 private:
  std::vector<uint64_t> prefixes_;
  std::vector<uint64_t> seconds_;  // long keys: bytes 8 to 15, ordered as prefixes are
  std::vector<uint64_t> block_prefixes_;  // the prefix of every block-th entry
  std::vector<uint64_t> block_seconds_;   // and its bytes 8 to 15
  std::vector<uint32_t> recnos_;
  std::vector<uint32_t> keys_;  // offset into bytes_ << 8 | length
  std::vector<uint8_t> bytes_;
  std::vector<uint32_t> leaves_;
};

}  // namespace qr::xbase
