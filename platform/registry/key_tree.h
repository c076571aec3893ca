#pragma once
// The in-memory form of one hive: a tree of keys, each with its values. Key and value names
// compare ignoring the case of ASCII letters, as the Windows registry compared them, and keep
// the spelling they were created with. Subkeys are kept sorted by that comparison (so
// enumeration by index is stable); values keep the order in which they were first set.
//
// A hive file is outside input, so the tree stays fast and standing whatever it holds: keys
// and values are found through an index by name, a key path is at most max_key_depth keys
// deep, and the tree is destroyed without recursion.
//
// Subkeys are shared between copies until one of them changes: a copy takes the key's own
// values and the list of its subkeys, not the subkeys themselves, and a subkey reached for a
// change (the non-const calls below) is copied then if another tree still holds it. So a change
// of a large hive copies the keys on its path, not the whole hive. A tree that other threads
// read (a process's snapshot of a hive) is never changed: changes are made on a copy of it.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry/name_index.h"
#include "platform/registry/reg_value.h"

namespace qr::reg {

// Longest key name and value name the Windows registry accepted.
inline constexpr size_t max_key_name = 255;
inline constexpr size_t max_value_name = 16383;
// Deepest key path, as the Windows registry limited it.
inline constexpr size_t max_key_depth = 512;

class key_node {
 public:
  explicit key_node(std::u16string name = {}) : name_(std::move(name)) {}
  ~key_node();
  // Shares the subkeys (see above).
  key_node(const key_node& other);
  key_node& operator=(const key_node&) = delete;

  const std::u16string& name() const { return name_; }
  // Replaces this key's values and subkeys with those of `from` (the subkeys shared until
  // changed); the name stays.
  void replace_content(const key_node& from);

  const key_node* child(std::u16string_view name) const;
  // The subkey, made this tree's own to change.
  key_node* child(std::u16string_view name);
  // The existing child of that name, or a new empty one.
  key_node& child_or_add(std::u16string_view name, bool* created = nullptr);
  // As child_or_add, but a new child goes last, out of order: for building a whole tree, which
  // sort_subtree() then puts in order (each insertion in order would cost a move of the
  // children after it).
  key_node& child_or_append(std::u16string_view name);
  // Puts the subkeys of this key and of every key below it in order.
  void sort_subtree();
  bool remove_child(std::u16string_view name);
  size_t child_count() const { return children_.size(); }
  const key_node& child_at(size_t index) const { return *children_[index]; }

  const value* find_value(std::u16string_view name) const;
  void set_value(std::u16string_view name, value v);
  bool remove_value(std::u16string_view name);
  size_t value_count() const { return values_.size(); }
  const std::pair<std::u16string, value>& value_at(size_t index) const { return values_[index]; }

  // The node at the end of `path` (a list of names), or null.
  const key_node* find(const std::vector<std::u16string>& path) const;
  key_node* find(const std::vector<std::u16string>& path);

 private:
  key_node& add_child(std::u16string_view name, bool in_order);
  // The subkey at `at`, copied first when another tree holds it too.
  key_node& own_child(size_t at);
  size_t child_position(std::u16string_view name) const;
  size_t value_position(std::u16string_view name) const;
  void reindex_children();
  void reindex_values();

  std::u16string name_;
  std::vector<std::pair<std::u16string, value>> values_;
  name_index value_index_;
  std::vector<std::shared_ptr<key_node>> children_;
  name_index child_index_;
};

// Splits a key path at backslashes, dropping empty steps. False when a step is longer than
// max_key_name or there are more than max_key_depth steps.
bool split_key_path(std::u16string_view path, std::vector<std::u16string>& steps);

}  // namespace qr::reg
