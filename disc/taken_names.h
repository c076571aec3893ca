#pragma once
// The names the children of one folder hold in one hierarchy, so that a new name is checked
// without a walk over every sibling, and where the suffix counter of each form of suffixed
// names (iso_names.cpp) may start again.
//
// A name is counted: it stays taken while any child holds it. For a form whose candidates
// were looked at, the folder remembers the counter last given: every counter of the form below
// it gave a name that was taken. Each taken name a counter went past remembers that form and
// counter, so that when the name is let go the counter starts from there again: the lowest
// free suffix is given, and after one child is replaced by another of the same name the next
// name costs one look, not a walk from 1.
//
// Names are compared as `Fold` says (its `hash` and `equal`): Joliet names as their readers
// compare them, ignoring case, so that no two of a folder differ only in case.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qr::disc {

// Names compared as they are.
template <class Text>
struct exact_names {
  using hash = std::hash<Text>;
  using equal = std::equal_to<Text>;
};

template <class Text, class Fold = exact_names<Text>>
class taken_names {
 public:
  bool has(const Text& name) const { return taken_.count(name) != 0; }
  void take(const Text& name) { ++taken_[name].count; }
  void release(const Text& name) {
    const auto it = taken_.find(name);
    if (it == taken_.end()) return;
    if (--it->second.count > 0) return;
    for (const auto& [form, counter] : it->second.passed)
      if (form->second > counter) form->second = counter;
    taken_.erase(it);
  }
  // Where the counter of `form` starts: 0 when none was remembered.
  uint64_t next_suffix(const Text& form) const {
    const auto it = next_suffix_.find(form);
    return it == next_suffix_.end() ? 0 : it->second;
  }
  void set_next_suffix(const Text& form, uint64_t counter) { next_suffix_[form] = counter; }
  // How many taken candidates counters went past so far: what naming in the folder cost.
  uint64_t passes() const { return passes_; }
  // The counter of `form` went past `counter`, whose candidate `name` is taken. Of the
  // counters of one form that give the same name (a suffix may find no room) the lowest is
  // kept: it is where the counter starts again.
  void passed(const Text& form, uint64_t counter, const Text& name) {
    // The form is held once, in its counter's entry (entries never move or go), and a taken
    // name points at it: a folder of colliding names then costs a few bytes a name.
    ++passes_;
    suffix_entry* entry = &*next_suffix_.try_emplace(form, 0).first;
    std::vector<std::pair<suffix_entry*, uint64_t>>& by = taken_[name].passed;
    for (auto& [p, c] : by)
      if (p == entry) {
        if (counter < c) c = counter;
        return;
      }
    by.emplace_back(entry, counter);
  }

 private:
  template <class Value>
  using by_name = std::unordered_map<Text, Value, typename Fold::hash, typename Fold::equal>;
  using suffix_entry = typename by_name<uint64_t>::value_type;
  struct holders {
    uint32_t count = 0;
    std::vector<std::pair<suffix_entry*, uint64_t>> passed;  // forms whose counters went past it
  };
  by_name<holders> taken_;
  by_name<uint64_t> next_suffix_;
  uint64_t passes_ = 0;
};

}  // namespace qr::disc
