#pragma once
// Entries kept in the order of one of their names while entries come and go, each with a
// weight beside it (the layout's record lengths), kept in an array of their own so that a
// walk over the weights of a large folder stays within a few cache lines.
//
// An added entry waits in a list of its own until the order is next read; then the waiting
// ones are sorted and merged in. A removed one is only counted until then, and the next read
// drops every removed entry in one pass. So a run of edits costs one pass over the order when
// it is next read, not one per edit: a folder written again over an import (every file
// replacing one of its name) stays linear in the folder's size. Equal names keep the order
// they were added in.
//
// An entry's name must stay as it was added while the entry is in the order: take it out,
// rename it, add it again. A removed entry may be deleted at once: the order never looks at
// it again, only at its address. The order is not to be read while another thread edits it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qr::disc {

template <class Entry, auto Name>
class name_order {
 public:
  void add(Entry* entry, uint32_t weight = 0) { waiting_.emplace_back(entry, weight); }
  // `entry` must be in the order.
  void remove(const Entry* entry) {
    ++removed_[entry];
    ++removed_count_;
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
  size_t size() const { return sorted_.size() + waiting_.size() - removed_count_; }

 private:
  static bool before(const Entry* a, const Entry* b) { return a->*Name < b->*Name; }

  // Each removal takes the entry's oldest place: merged ones first, then waiting ones in the
  // order they came (an address deleted and given to a new entry is that new entry's after).
  void drop_removed() const {
    if (removed_count_ == 0) return;
    auto removed = [this](const Entry* entry) {
      const auto it = removed_.find(entry);
      if (it == removed_.end()) return false;
      if (--it->second == 0) removed_.erase(it);
      return true;
    };
    size_t kept = 0;
    for (size_t i = 0; i < sorted_.size(); ++i) {
      if (removed(sorted_[i])) continue;
      sorted_[kept] = sorted_[i];
      weights_[kept++] = weights_[i];
    }
    sorted_.resize(kept);
    weights_.resize(kept);
    std::erase_if(waiting_, [&](const auto& w) { return removed(w.first); });
    removed_.clear();
    removed_count_ = 0;
  }

  void merge_waiting() const {
    drop_removed();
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
  mutable std::unordered_map<const Entry*, uint32_t> removed_;
  mutable size_t removed_count_ = 0;
};

}  // namespace qr::disc
