#pragma once
// reached_items: the items a restore or verify took up under their own names, so that at its
// end those the catalogue lists and the job never reached can be named. Each item took up is
// restored or verified, or named with the reason it was not: the ones never reached were lost
// where the set is damaged, or left out by a name that no longer reads.
//
// Kept as 64-bit hashes of the paths (a few megabytes for millions of items, and no copy of a
// path per item); two paths of one hash would make a lost item pass unnamed once in 2^64.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace qr::engine {

class reached_items {
 public:
  void add(std::string_view path) {
    hashes_.push_back(std::hash<std::string_view>{}(path));
    sorted_ = false;
  }
  bool holds(std::string_view path) {
    if (!sorted_) {
      std::sort(hashes_.begin(), hashes_.end());
      sorted_ = true;
    }
    return std::binary_search(hashes_.begin(), hashes_.end(), std::hash<std::string_view>{}(path));
  }

 private:
  std::vector<uint64_t> hashes_;
  bool sorted_ = true;
};

}  // namespace qr::engine
