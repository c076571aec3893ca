#pragma once
// The names the children of one folder hold in one hierarchy, so that a new name is checked
// without a walk over every sibling, and where the suffix counter of each plain name may
// start again.
//
// A name is counted: it stays taken while any child holds it. For a plain name whose
// candidates needed suffixes, the folder remembers the counter last given: every counter
// below it gave a name that was taken. Each taken name a counter went past remembers that
// plain name and counter, so that when the name is let go the counter starts from there
// again: the lowest free suffix is given, and after one child is replaced by another of the
// same name the next name costs one look, not a walk from 1.

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qr::disc {

template <class Text>
class taken_names {
 public:
  bool has(const Text& name) const { return counts_.count(name) != 0; }
  void take(const Text& name) { ++counts_[name]; }
  void release(const Text& name) {
    const auto it = counts_.find(name);
    if (it == counts_.end()) return;
    if (--it->second > 0) return;
    counts_.erase(it);
    const auto passed = passed_by_.find(name);
    if (passed == passed_by_.end()) return;
    for (const auto& [plain, counter] : passed->second) {
      const auto next = next_suffix_.find(plain);
      if (next != next_suffix_.end() && next->second > counter) next->second = counter;
    }
    passed_by_.erase(passed);
  }
  // Where the counter of `plain` starts: 0 (the plain name itself) when none was remembered.
  uint64_t next_suffix(const Text& plain) const {
    const auto it = next_suffix_.find(plain);
    return it == next_suffix_.end() ? 0 : it->second;
  }
  void set_next_suffix(const Text& plain, uint64_t counter) { next_suffix_[plain] = counter; }
  // The counter of `plain` went past `counter`, whose candidate `name` is taken. Of the
  // counters of one plain name that give the same name (a suffix may find no room) the lowest
  // is kept: it is where the counter starts again.
  void passed(const Text& plain, uint64_t counter, const Text& name) {
    std::vector<std::pair<Text, uint64_t>>& by = passed_by_[name];
    for (auto& [p, c] : by)
      if (p == plain) {
        if (counter < c) c = counter;
        return;
      }
    by.emplace_back(plain, counter);
  }

 private:
  std::unordered_map<Text, uint32_t> counts_;
  std::unordered_map<Text, uint64_t> next_suffix_;
  std::unordered_map<Text, std::vector<std::pair<Text, uint64_t>>> passed_by_;
};

}  // namespace qr::disc
