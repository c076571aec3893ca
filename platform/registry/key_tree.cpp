/*
 * Keeps a hive's keys as nodes that several trees can share, and copies a shared node only when a
 * change has to reach it. A change starts at a root the caller holds alone and walks down through
 * the non-const calls, which make the nodes on the way this tree's own. Subkeys and values are
 * found through indexes of positions, so code that adds, moves or removes an entry must bring the
 * matching index up to date before the next lookup.
 */
#include "platform/registry/key_tree.h"

#include <algorithm>

namespace qr::reg {
namespace {

bool in_order(const std::shared_ptr<key_node>& a, const std::shared_ptr<key_node>& b) {
  return compare_names(a->name(), b->name()) < 0;
}

}  // namespace

key_node::~key_node() {
  // Without recursion, so that no depth of keys can exhaust the stack: each key that goes with
  // this one (no other tree holds it) is stripped of its subkeys before it goes, which leaves
  // its own destructor nothing to walk.
  std::vector<std::shared_ptr<key_node>> pending = std::move(children_);
  while (!pending.empty()) {
    std::shared_ptr<key_node> node = std::move(pending.back());
    pending.pop_back();
    if (node.use_count() != 1) continue;  // another tree holds it: it stays whole
    for (auto& child : node->children_) pending.push_back(std::move(child));
    node->children_.clear();
  }
}

// The indexes can be copied as they stand because they hold positions, and the copied lists have
// the same positions.
key_node::key_node(const key_node& other)
    : name_(other.name_),
      values_(other.values_),
      value_index_(other.value_index_),
      children_(other.children_),
      child_index_(other.child_index_) {}

void key_node::replace_content(const key_node& from) {
  // Copied before anything here is overwritten, so from may be this key or one below it.
  key_node copy(from);
  values_ = std::move(copy.values_);
  value_index_ = std::move(copy.value_index_);
  // The old subkeys go with `copy`, whose destructor takes them apart without recursion.
  children_.swap(copy.children_);
  child_index_ = std::move(copy.child_index_);
}

// Relies on this node being held by this tree alone, which walking down from the root ensures.
// With subkey A held by a snapshot and by this tree the count is 2: A is cloned into the slot, the
// snapshot keeps the old one, and A's own subkeys are now shared until they are reached in turn.
key_node& key_node::own_child(size_t at) {
  std::shared_ptr<key_node>& slot = children_[at];
  // Held only by this tree, it is changed in place; else this tree takes a copy of its own
  // (which shares the subkeys below it in turn).
  if (slot.use_count() != 1) slot = std::make_shared<key_node>(*slot);
  return *slot;
}

size_t key_node::child_position(std::u16string_view name) const {
  return child_index_.find(name, children_.size(),
                           [this](size_t i) -> std::u16string_view { return children_[i]->name_; });
}

size_t key_node::value_position(std::u16string_view name) const {
  return value_index_.find(name, values_.size(),
                           [this](size_t i) -> std::u16string_view { return values_[i].first; });
}

void key_node::reindex_children() {
  child_index_.rebuild(children_.size(),
                       [this](size_t i) -> std::u16string_view { return children_[i]->name_; });
}

void key_node::reindex_values() {
  value_index_.rebuild(values_.size(),
                       [this](size_t i) -> std::u16string_view { return values_[i].first; });
}

const key_node* key_node::child(std::u16string_view name) const {
  const size_t at = child_position(name);
  return at == name_index::npos ? nullptr : children_[at].get();
}

key_node* key_node::child(std::u16string_view name) {
  const size_t at = child_position(name);
  return at == name_index::npos ? nullptr : &own_child(at);
}

key_node& key_node::add_child(std::u16string_view name, bool keep_order) {
  auto node = std::make_shared<key_node>(std::u16string(name));
  key_node* made = node.get();
  if (!keep_order || children_.empty() || in_order(children_.back(), node)) {
    children_.push_back(std::move(node));
    child_index_.add_last(children_.size(), [this](size_t i) -> std::u16string_view {
      return children_[i]->name_;
    });
    return *made;
  }
  // Adding b to a, c gives position 1 and moves c from 1 to 2. The move of node is only a cast
  // until insert runs, so upper_bound still sees it whichever argument is evaluated first.
  children_.insert(std::upper_bound(children_.begin(), children_.end(), node, in_order),
                   std::move(node));
  reindex_children();  // the positions after it moved
  return *made;
}

key_node& key_node::child_or_add(std::u16string_view name, bool* created) {
  key_node* found = child(name);
  if (created) *created = !found;
  return found ? *found : add_child(name, true);
}

key_node& key_node::child_or_append(std::u16string_view name) {
  key_node* found = child(name);
  return found ? *found : add_child(name, false);
}

void key_node::sort_subtree() {
  std::vector<key_node*> pending{this};
  while (!pending.empty()) {
    key_node* node = pending.back();
    pending.pop_back();
    if (!std::is_sorted(node->children_.begin(), node->children_.end(), in_order)) {
      std::sort(node->children_.begin(), node->children_.end(), in_order);
      node->reindex_children();
    }
    // Each subkey is made this tree's own before its list is sorted, so another tree that shared
    // it keeps its order; afterwards nothing below this key is shared.
    for (size_t i = 0; i < node->children_.size(); ++i) pending.push_back(&node->own_child(i));
  }
}

bool key_node::remove_child(std::u16string_view name) {
  const size_t at = child_position(name);
  if (at == name_index::npos) return false;
  children_.erase(children_.begin() + std::ptrdiff_t(at));
  reindex_children();
  return true;
}

const value* key_node::find_value(std::u16string_view name) const {
  const size_t at = value_position(name);
  return at == name_index::npos ? nullptr : &values_[at].second;
}

void key_node::set_value(std::u16string_view name, value v) {
  if (const size_t at = value_position(name); at != name_index::npos) {
    // The entry keeps its place and first spelling, so the index stays right: setting PORT over
    // Port changes the value and leaves the name Port.
    values_[at].second = std::move(v);
    return;
  }
  values_.emplace_back(std::u16string(name), std::move(v));
  value_index_.add_last(values_.size(),
                        [this](size_t i) -> std::u16string_view { return values_[i].first; });
}

bool key_node::remove_value(std::u16string_view name) {
  const size_t at = value_position(name);
  if (at == name_index::npos) return false;
  values_.erase(values_.begin() + std::ptrdiff_t(at));
  reindex_values();
  return true;
}

const key_node* key_node::find(const std::vector<std::u16string>& path) const {
  const key_node* node = this;
  for (const auto& step : path) {
    node = node->child(step);
    if (!node) return nullptr;
  }
  return node;
}

key_node* key_node::find(const std::vector<std::u16string>& path) {
  key_node* node = this;
  for (const auto& step : path) {
    // The non-const child copies a shared key before returning it, so the node at the end can be
    // changed without touching another tree.
    node = node->child(step);
    if (!node) return nullptr;
  }
  return node;
}

bool split_key_path(std::u16string_view path, std::vector<std::u16string>& steps) {
  steps.clear();
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) {
      if (end - start > max_key_name || steps.size() == max_key_depth) return false;
      steps.emplace_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return true;
}

}  // namespace qr::reg
