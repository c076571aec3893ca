#pragma once
// Finding a name in a key's list of subkeys or values by the registry's comparison (ASCII
// letters folded). A short list is walked; a longer one is indexed by an open-addressing
// table of positions, each with the hash of its folded name, so that the table costs no
// allocation or copy per name and a lookup touches little memory however long the list is.
//
// The index holds positions, not names: the owner hands in the list's length and a function
// giving the name at a position, and rebuilds the index when positions move.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qr::reg {

// <0, 0 or >0 comparing names with ASCII letters folded.
int compare_names(std::u16string_view a, std::u16string_view b);

// The hash of a name with ASCII letters folded: equal for names compare_names finds equal. It
// is seeded once per process, so hashes are not kept beyond it.
uint32_t folded_name_hash(std::u16string_view name);

class name_index {
 public:
  static constexpr size_t npos = size_t(-1);
  // Lists up to this long are walked rather than indexed.
  static constexpr size_t walked_up_to = 8;

  // The position among the first `count` whose name equals `name`, or npos.
  template <typename NameAt>
  size_t find(std::u16string_view name, size_t count, const NameAt& name_at) const {
    if (slots_.empty()) {
      for (size_t i = 0; i < count; ++i)
        if (compare_names(name_at(i), name) == 0) return i;
      return npos;
    }
    const uint32_t hash = folded_name_hash(name);
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const uint64_t slot = slots_[at];
      if (slot == 0) return npos;
      const size_t position = size_t(uint32_t(slot)) - 1;
      if (uint32_t(slot >> 32) == hash && compare_names(name_at(position), name) == 0)
        return position;
    }
  }

  // Takes in the name just placed last, at position `count` - 1; its name is new to the list.
  template <typename NameAt>
  void add_last(size_t count, const NameAt& name_at) {
    if (count <= walked_up_to) return;
    if (slots_.empty() || count * 2 > slots_.size()) {
      rebuild(count, name_at);
      return;
    }
    place(count - 1, folded_name_hash(name_at(count - 1)));
  }

  // Indexes the first `count` positions afresh (after positions moved).
  template <typename NameAt>
  void rebuild(size_t count, const NameAt& name_at) {
    slots_.clear();
    if (count <= walked_up_to) {
      slots_.shrink_to_fit();
      return;
    }
    size_t size = 16;
    while (size < count * 2) size *= 2;
    slots_.assign(size, 0);
    for (size_t i = 0; i < count; ++i) place(i, folded_name_hash(name_at(i)));
  }

 private:
  void place(size_t position, uint32_t hash);

  // Each used slot: the hash in the high half, the position + 1 in the low half; 0 is free.
  std::vector<uint64_t> slots_;
};

}  // namespace qr::reg
