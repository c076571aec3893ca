#include "platform/xbase/cdx_leaf_directory.h"

#include <algorithm>

namespace qr::xbase {
namespace {

// A key's bytes 8 to 15 (pad bytes past its end), as an integer in the bytes' order: the
// prefix of what follows its first eight bytes.
uint64_t second_word(cdx::key_view k, uint8_t pad) {
  const size_t skip = std::min<size_t>(k.size, 8);
  return cdx::key_prefix(cdx::key_view{k.data + skip, k.size - skip}, pad);
}

}  // namespace

void cdx_leaf_directory::clear() {
  prefixes_.clear();
  seconds_.clear();
  block_prefixes_.clear();
  recnos_.clear();
  keys_.clear();
  bytes_.clear();
  leaves_.clear();
}

void cdx_leaf_directory::add(uint32_t leaf, const cdx::node& n) {
  const cdx::key_view first = n.key(0);
  if (prefixes_.size() % block == 0) block_prefixes_.push_back(n.prefix(0));
  prefixes_.push_back(n.prefix(0));
  seconds_.push_back(second_word(first, n.format().pad));
  recnos_.push_back(n.recno(0));
  keys_.push_back(uint32_t(bytes_.size() << 8 | first.size));
  bytes_.insert(bytes_.end(), first.data, first.data + first.size);
  leaves_.push_back(leaf);
}

uint32_t cdx_leaf_directory::find(const cdx::search_key& key, uint8_t pad, bool short_keys) const {
  // The first entry after the key lies past every block that begins with a smaller prefix
  // (its first entry is not after the key), and no further than the first block that begins
  // with a greater one (blocks beginning alike are few: the search looks past them in turn).
  const uint64_t* blocks = block_prefixes_.data();
  const size_t block_count = block_prefixes_.size();
  const size_t below = size_t(std::lower_bound(blocks, blocks + block_count, key.prefix) - blocks);
  size_t above = below;
  while (above < block_count && blocks[above] == key.prefix) ++above;
  size_t lo = below > 0 ? (below - 1) * block + 1 : 0;
  size_t hi = std::min(leaves_.size(), above * block);
  // Is the first entry of leaf i after the key? The second eight bytes of the key only when
  // a first entry begins as it does.
  const uint64_t* prefixes = prefixes_.data();
  uint64_t second = 0;
  bool have_second = false;
  auto after = [&](size_t i) {
    if (prefixes[i] != key.prefix) return prefixes[i] > key.prefix;
    if (!short_keys) {
      if (!have_second) {
        second = second_word(key.key, pad);
        have_second = true;
      }
      if (seconds_[i] != second) return seconds_[i] > second;
      const uint32_t k = keys_[i];
      const int c =
          cdx::compare_keys(cdx::key_view{bytes_.data() + (k >> 8), k & 0xFFu}, key.key, pad, 16);
      if (c != 0) return c > 0;
    }
    return recnos_[i] > key.recno;
  };
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (after(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  return leaves_[lo > 0 ? lo - 1 : 0];
}

}  // namespace qr::xbase
