#include "platform/registry/key_tree.h"

#include <algorithm>

namespace qr::reg {
namespace {

char16_t fold(char16_t u) { return (u >= 'a' && u <= 'z') ? char16_t(u - 32) : u; }

// The name as the indexes know it: equal for exactly the names compare_names finds equal.
std::u16string folded(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t& u : key) u = fold(u);
  return key;
}

bool in_order(const std::unique_ptr<key_node>& a, const std::unique_ptr<key_node>& b) {
  return compare_names(a->name(), b->name()) < 0;
}

}  // namespace

int compare_names(std::u16string_view a, std::u16string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = fold(a[i]), y = fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

key_node::~key_node() {
  // Without recursion, so that no depth of keys can exhaust the stack: each key is stripped
  // of its subkeys before it goes, which leaves its own destructor nothing to walk.
  std::vector<std::unique_ptr<key_node>> pending = std::move(children_);
  while (!pending.empty()) {
    std::unique_ptr<key_node> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->children_) pending.push_back(std::move(child));
    node->children_.clear();
  }
}

void key_node::copy_own_part(const key_node& other) {
  name_ = other.name_;
  values_ = other.values_;
  value_index_ = other.value_index_;
}

key_node::key_node(const key_node& other) {
  // Without recursion, level by level through a list of keys whose subkeys are still to copy.
  copy_own_part(other);
  std::vector<std::pair<const key_node*, key_node*>> pending{{&other, this}};
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    to->children_.reserve(from->children_.size());
    to->child_index_.reserve(from->children_.size());
    for (const auto& child : from->children_) {
      auto copy = std::make_unique<key_node>();
      copy->copy_own_part(*child);
      key_node* made = copy.get();
      to->children_.push_back(std::move(copy));
      to->child_index_.emplace(folded(made->name_), made);
      pending.emplace_back(child.get(), made);
    }
  }
}

const key_node* key_node::child(std::u16string_view name) const {
  const auto it = child_index_.find(folded(name));
  return it == child_index_.end() ? nullptr : it->second;
}

key_node* key_node::child(std::u16string_view name) {
  return const_cast<key_node*>(static_cast<const key_node*>(this)->child(name));
}

key_node& key_node::add_child(std::u16string_view name, bool keep_order) {
  auto node = std::make_unique<key_node>(std::u16string(name));
  key_node* made = node.get();
  auto at = children_.end();
  if (keep_order) at = std::upper_bound(children_.begin(), children_.end(), node, in_order);
  children_.insert(at, std::move(node));
  try {
    child_index_.emplace(folded(name), made);
  } catch (...) {
    children_.erase(std::find_if(children_.begin(), children_.end(),
                                 [made](const auto& c) { return c.get() == made; }));
    throw;
  }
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
    if (!std::is_sorted(node->children_.begin(), node->children_.end(), in_order))
      std::sort(node->children_.begin(), node->children_.end(), in_order);
    for (const auto& child : node->children_) pending.push_back(child.get());
  }
}

bool key_node::remove_child(std::u16string_view name) {
  const auto indexed = child_index_.find(folded(name));
  if (indexed == child_index_.end()) return false;
  const key_node* target = indexed->second;
  child_index_.erase(indexed);
  children_.erase(std::find_if(children_.begin(), children_.end(),
                               [target](const auto& c) { return c.get() == target; }));
  return true;
}

const value* key_node::find_value(std::u16string_view name) const {
  const auto it = value_index_.find(folded(name));
  return it == value_index_.end() ? nullptr : &values_[it->second].second;
}

void key_node::set_value(std::u16string_view name, value v) {
  std::u16string key = folded(name);
  if (const auto it = value_index_.find(key); it != value_index_.end()) {
    values_[it->second].second = std::move(v);
    return;
  }
  values_.emplace_back(std::u16string(name), std::move(v));
  try {
    value_index_.emplace(std::move(key), values_.size() - 1);
  } catch (...) {
    values_.pop_back();
    throw;
  }
}

bool key_node::remove_value(std::u16string_view name) {
  const auto indexed = value_index_.find(folded(name));
  if (indexed == value_index_.end()) return false;
  const size_t at = indexed->second;
  value_index_.erase(indexed);
  values_.erase(values_.begin() + std::ptrdiff_t(at));
  for (auto& [key, position] : value_index_)
    if (position > at) --position;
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
  return const_cast<key_node*>(static_cast<const key_node*>(this)->find(path));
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
