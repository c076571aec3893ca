#include "platform/registry/key_tree.h"

#include <algorithm>

namespace qr::reg {
namespace {

char16_t fold(char16_t u) { return (u >= 'a' && u <= 'z') ? char16_t(u - 32) : u; }

auto lower_bound_of(const std::vector<std::unique_ptr<key_node>>& children,
                    std::u16string_view name) {
  return std::lower_bound(children.begin(), children.end(), name,
                          [](const std::unique_ptr<key_node>& node, std::u16string_view n) {
                            return compare_names(node->name(), n) < 0;
                          });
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

key_node::key_node(const key_node& other) : name_(other.name_), values_(other.values_) {
  children_.reserve(other.children_.size());
  for (const auto& c : other.children_) children_.push_back(std::make_unique<key_node>(*c));
}

const key_node* key_node::child(std::u16string_view name) const {
  auto it = lower_bound_of(children_, name);
  return it != children_.end() && compare_names((*it)->name(), name) == 0 ? it->get() : nullptr;
}

key_node* key_node::child(std::u16string_view name) {
  return const_cast<key_node*>(static_cast<const key_node*>(this)->child(name));
}

key_node& key_node::child_or_add(std::u16string_view name, bool* created) {
  auto it = lower_bound_of(children_, name);
  const bool found = it != children_.end() && compare_names((*it)->name(), name) == 0;
  if (created) *created = !found;
  if (found) return **it;
  return **children_.insert(it, std::make_unique<key_node>(std::u16string(name)));
}

bool key_node::remove_child(std::u16string_view name) {
  auto it = lower_bound_of(children_, name);
  if (it == children_.end() || compare_names((*it)->name(), name) != 0) return false;
  children_.erase(it);
  return true;
}

const value* key_node::find_value(std::u16string_view name) const {
  for (const auto& [n, v] : values_)
    if (compare_names(n, name) == 0) return &v;
  return nullptr;
}

void key_node::set_value(std::u16string_view name, value v) {
  for (auto& [n, old] : values_) {
    if (compare_names(n, name) == 0) {
      old = std::move(v);
      return;
    }
  }
  values_.emplace_back(std::u16string(name), std::move(v));
}

bool key_node::remove_value(std::u16string_view name) {
  for (auto it = values_.begin(); it != values_.end(); ++it) {
    if (compare_names(it->first, name) == 0) {
      values_.erase(it);
      return true;
    }
  }
  return false;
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
      if (end - start > max_key_name) return false;
      steps.emplace_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return true;
}

}  // namespace qr::reg
