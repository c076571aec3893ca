#pragma once
// The first entries of a tag's leaves, in leaf order: where an insert of keys in no order
// finds its leaf with one binary search over a compact array, instead of a walk down a tree
// that is some twenty levels deep for long keys. Only a guess that may lag behind the tree:
// the tree checks the leaf it names before it puts anything there.

#include <cstdint>
#include <vector>

#include "platform/xbase/cdx_node.h"

namespace qr::xbase {

class cdx_leaf_directory {
 public:
  void clear();
  bool empty() const { return leaves_.empty(); }
  size_t size() const { return leaves_.size(); }
  // Adds the next leaf to the right, with its first entry.
  void add(uint32_t leaf, const cdx::node& n);
  // The leaf whose first entry is the last not after `key` (the first leaf when none is).
  uint32_t find(const cdx::search_key& key, uint8_t pad, bool short_keys) const;

 private:
  std::vector<uint64_t> prefixes_;
  std::vector<uint32_t> recnos_;
  std::vector<uint32_t> keys_;  // offset into bytes_ << 8 | length
  std::vector<uint8_t> bytes_;
  std::vector<uint32_t> leaves_;
};

}  // namespace qr::xbase
