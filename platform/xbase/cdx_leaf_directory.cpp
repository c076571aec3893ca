#include "platform/xbase/cdx_leaf_directory.h"

#include <algorithm>
#include <ranges>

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
  block_seconds_.clear();
  recnos_.clear();
  keys_.clear();
  bytes_.clear();
  leaves_.clear();
}

void cdx_leaf_directory::add(uint32_t leaf, const cdx::node& n) {
  const cdx::key_view first = n.key(0);
  const uint64_t second = second_word(first, n.format().pad);
  if (prefixes_.size() % block == 0) {
    block_prefixes_.push_back(n.prefix(0));
    block_seconds_.push_back(second);
  }
  prefixes_.push_back(n.prefix(0));
  seconds_.push_back(second);
  recnos_.push_back(n.recno(0));
  keys_.push_back(uint32_t(bytes_.size() << 8 | first.size));
  bytes_.insert(bytes_.end(), first.data, first.data + first.size);
  leaves_.push_back(leaf);
}

uint32_t cdx_leaf_directory::find(const cdx::search_key& key, uint8_t pad, bool short_keys) const {
  // The first entry after the key lies past every block that begins before it (its first
  // entry is not after the key), and no further than the first block that begins after it
  // (blocks beginning alike are few: the search looks past them in turn). Long keys compare
  // their first sixteen bytes here: names begin alike far more often than in their first
  // eight ("MEETING NOTES_1..."), and a search narrowed by those alone spanned hundreds of
  // leaves, each step a trip to memory.
  const uint64_t second = short_keys ? 0 : second_word(key.key, pad);
  const auto block_before = [&](size_t b) {
    const uint64_t p = block_prefixes_[b];
    if (p != key.prefix) return p < key.prefix;
    return !short_keys && block_seconds_[b] < second;
  };
  const auto block_alike = [&](size_t b) {
    return block_prefixes_[b] == key.prefix && (short_keys || block_seconds_[b] == second);
  };
  const size_t block_count = block_prefixes_.size();
  const auto blocks = std::views::iota(size_t(0), block_count);
  const size_t below = size_t(std::ranges::partition_point(blocks, block_before) - blocks.begin());
  size_t above = below;
  while (above < block_count && block_alike(above)) ++above;
  size_t lo = below > 0 ? (below - 1) * block + 1 : 0;
  size_t hi = std::min(leaves_.size(), above * block);
  // The entries of a large tag's blocks lie mostly outside the processor's cache, and each
  // step of the search below reads where the one before pointed: the lines it may read (and
  // the leaf numbers it picks from) are all asked for at once first, so that they come from
  // memory together rather than one after another.
  if (hi > lo && hi - lo <= 2 * block) {
    constexpr size_t per_line = 64 / sizeof(uint64_t);
    for (size_t i = lo & ~(per_line - 1); i < hi; i += per_line) {
      __builtin_prefetch(&prefixes_[i]);
      if (!short_keys) __builtin_prefetch(&seconds_[i]);
    }
    for (size_t i = (lo > 0 ? lo - 1 : 0) & ~(2 * per_line - 1); i < hi; i += 2 * per_line)
      __builtin_prefetch(&leaves_[i]);
  }
  // Is the first entry of leaf i after the key? The second eight bytes of the key only when
  // a first entry begins as it does.
  const uint64_t* prefixes = prefixes_.data();
  auto after = [&](size_t i) {
    if (prefixes[i] != key.prefix) return prefixes[i] > key.prefix;
    if (!short_keys) {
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
