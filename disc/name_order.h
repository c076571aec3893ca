#pragma once
// Entries kept in the order of one of their names while entries come and go, each with a
// weight beside it (the layout's record lengths), kept in an array of their own so that a
// walk over the weights of a large folder stays within a few cache lines.
//
// An added entry waits in a list of its own until the order is next read; then the waiting
// ones are sorted and merged in. A layout after each change therefore pays for what changed,
// not for a sort of every child of the folder. Equal names keep the order they were added in.
//
// An entry's name must stay as it was added while the entry is in the order: take it out,
// rename it, add it again. The order is not to be read while another thread edits it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace qr::disc {

template <class Entry, auto Name>
class name_order {
 public:
  void add(Entry* entry, uint32_t weight = 0) { waiting_.emplace_back(entry, weight); }
  void remove(const Entry* entry) {
    const auto [first, last] = std::equal_range(sorted_.begin(), sorted_.end(), entry, before);
    const auto it = std::find(first, last, entry);
    if (it != last) {
      weights_.erase(weights_.begin() + (it - sorted_.begin()));
      sorted_.erase(it);
      return;
    }
    // Not merged yet: the latest additions lie at the end.
    const auto waiting = std::find_if(waiting_.rbegin(), waiting_.rend(),
                                      [entry](const auto& w) { return w.first == entry; });
    if (waiting != waiting_.rend()) waiting_.erase(std::next(waiting).base());
  }
  // The entries in order, and their weights in the same order.
  const std::vector<Entry*>& sorted() const {
    merge_waiting();
    return sorted_;
  }
  const std::vector<uint32_t>& weights() const {
    merge_waiting();
    return weights_;
  }
  // Gives every entry its weight again.
  template <class Weight>
  void reweigh(const Weight& weight_of) {
    merge_waiting();
    for (size_t i = 0; i < sorted_.size(); ++i) weights_[i] = weight_of(*sorted_[i]);
  }
  size_t size() const { return sorted_.size() + waiting_.size(); }

 private:
  static bool before(const Entry* a, const Entry* b) { return a->*Name < b->*Name; }

  void merge_waiting() const {
    if (waiting_.empty()) return;
    if (waiting_.size() == 1) {
      const auto at = std::upper_bound(sorted_.begin(), sorted_.end(), waiting_[0].first, before);
      weights_.insert(weights_.begin() + (at - sorted_.begin()), waiting_[0].second);
      sorted_.insert(at, waiting_[0].first);
      waiting_.clear();
      return;
    }
    std::stable_sort(waiting_.begin(), waiting_.end(),
                     [](const auto& a, const auto& b) { return before(a.first, b.first); });
    std::vector<Entry*> entries;
    std::vector<uint32_t> weights;
    entries.reserve(sorted_.size() + waiting_.size());
    weights.reserve(entries.capacity());
    size_t old = 0;
    for (const auto& [entry, weight] : waiting_) {
      // Entries already in order go before added ones of an equal name.
      for (; old < sorted_.size() && !before(entry, sorted_[old]); ++old) {
        entries.push_back(sorted_[old]);
        weights.push_back(weights_[old]);
      }
      entries.push_back(entry);
      weights.push_back(weight);
    }
    entries.insert(entries.end(), sorted_.begin() + std::ptrdiff_t(old), sorted_.end());
    weights.insert(weights.end(), weights_.begin() + std::ptrdiff_t(old), weights_.end());
    sorted_.swap(entries);
    weights_.swap(weights);
    waiting_.clear();
  }

  mutable std::vector<Entry*> sorted_;
  mutable std::vector<uint32_t> weights_;
  mutable std::vector<std::pair<Entry*, uint32_t>> waiting_;
};

}  // namespace qr::disc
