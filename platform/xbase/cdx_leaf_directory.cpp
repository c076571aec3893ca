#include "platform/xbase/cdx_leaf_directory.h"

namespace qr::xbase {

void cdx_leaf_directory::clear() {
  prefixes_.clear();
  recnos_.clear();
  keys_.clear();
  bytes_.clear();
  leaves_.clear();
}

void cdx_leaf_directory::add(uint32_t leaf, const cdx::node& n) {
  const cdx::key_view first = n.key(0);
  prefixes_.push_back(n.prefix(0));
  recnos_.push_back(n.recno(0));
  keys_.push_back(uint32_t(bytes_.size() << 8 | first.size));
  bytes_.insert(bytes_.end(), first.data, first.data + first.size);
  leaves_.push_back(leaf);
}

uint32_t cdx_leaf_directory::find(const cdx::search_key& key, uint8_t pad, bool short_keys) const {
  // Is the first entry of leaf i after the key?
  auto after = [&](size_t i) {
    if (prefixes_[i] != key.prefix) return prefixes_[i] > key.prefix;
    if (!short_keys) {
      const uint32_t k = keys_[i];
      const int c =
          cdx::compare_keys(cdx::key_view{bytes_.data() + (k >> 8), k & 0xFFu}, key.key, pad, 8);
      if (c != 0) return c > 0;
    }
    return recnos_[i] > key.recno;
  };
  size_t lo = 0, hi = leaves_.size();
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
