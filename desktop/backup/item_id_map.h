#pragma once
// The 32-bit ids that tie selection rows to the items of a tree. A row keeps an item's id
// (H_TREEITEM, ALIASHITEM) long after the item may have gone, so an id is given once in a run
// and never again: an id whose item was removed stays unknown for good, and a lookup of it
// answers "no item" instead of reaching whatever took the item's place. `Item` is the
// window's own item handle; this map never looks inside it.
//
// One map belongs to one tree and is used on its user-interface thread.

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace qr::desktop {

template <class Item>
class item_id_map {
 public:
  // 0 stands for "no item" in the selection rows.
  static constexpr uint32_t no_id = 0;

  // Ids are given from `first` upward (tests start near the end of the range).
  explicit item_id_map(uint32_t first = 1) : next_(first == no_id ? 1 : first) {}

  // A new id for `item`; no_id once every 32-bit id has been given (never in practice, but
  // an id is never handed out twice).
  uint32_t add(const Item& item) {
    if (exhausted_) return no_id;
    const uint32_t id = next_;
    if (next_ == UINT32_MAX)
      exhausted_ = true;
    else
      ++next_;
    items_.emplace(id, item);
    return id;
  }
  // Forgets the id's item: the item is gone.
  void remove(uint32_t id) { items_.erase(id); }
  // Forgets every item (their ids stay spent).
  void clear() { items_.clear(); }

  // The item of an id; empty for no_id, an unknown id and the id of a removed item.
  std::optional<Item> find(uint32_t id) const {
    const auto it = items_.find(id);
    if (it == items_.end()) return std::nullopt;
    return it->second;
  }
  bool contains(uint32_t id) const { return items_.count(id) != 0; }
  size_t size() const { return items_.size(); }

 private:
  std::unordered_map<uint32_t, Item> items_;
  uint32_t next_;
  bool exhausted_ = false;
};

}  // namespace qr::desktop
