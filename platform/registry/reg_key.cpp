#include "platform/registry/reg_key.h"

#include <memory>

namespace qr::reg {

template <typename Visit>
result key::with_node(Visit&& visit) const {
  if (!open_) return invalid_handle;
  std::shared_ptr<const key_node> root;
  if (result r = read_hive(hive_, root); r != ok) return r;
  const key_node* node = root->find(steps_);
  if (!node) return key_deleted;
  return visit(*root, *node);
}

template <typename Apply>
result key::change(Apply&& apply) const {
  if (!open_) return invalid_handle;
  return update_hive(hive_, [&](key_node& root, bool& changed) {
    key_node* node = root.find(steps_);
    if (!node) return key_deleted;
    return apply(root, *node, changed);
  });
}

result key::adopt(hive h, std::vector<std::u16string> steps, key& out) {
  out.hive_ = h;
  out.steps_ = std::move(steps);
  out.open_ = true;
  return ok;
}

result key::sub_steps(std::u16string_view sub, std::vector<std::u16string>& steps) const {
  if (!open_) return invalid_handle;
  std::vector<std::u16string> more;
  if (!split_key_path(sub, more)) return invalid_parameter;
  steps = steps_;
  steps.insert(steps.end(), more.begin(), more.end());
  return ok;
}

result key::open(hive h, std::u16string_view path, key& out) {
  key root_key;
  adopt(h, {}, root_key);
  return root_key.open_subkey(path, out);
}

result key::create(hive h, std::u16string_view path, key& out, bool* created) {
  key root_key;
  adopt(h, {}, root_key);
  return root_key.create_subkey(path, out, created);
}

result key::open_subkey(std::u16string_view sub, key& out) const {
  std::vector<std::u16string> steps;
  if (result r = sub_steps(sub, steps); r != ok) return r;
  out.close();
  return with_node([&](const key_node& root, const key_node&) {
    return root.find(steps) ? adopt(hive_, std::move(steps), out) : file_not_found;
  });
}

result key::create_subkey(std::u16string_view sub, key& out, bool* created) const {
  std::vector<std::u16string> steps;
  if (result r = sub_steps(sub, steps); r != ok) return r;
  out.close();
  bool made = false;
  const result r = change([&](key_node&, key_node& node, bool& changed) {
    key_node* at = &node;
    for (size_t i = steps_.size(); i < steps.size(); ++i) {
      bool new_node = false;
      at = &at->child_or_add(steps[i], &new_node);
      made = made || new_node;
    }
    changed = made;
    return ok;
  });
  if (r != ok) return r;
  if (created) *created = made;
  return adopt(hive_, std::move(steps), out);
}

result key::query_value(std::u16string_view name, value& out) const {
  return with_node([&](const key_node&, const key_node& node) {
    const value* v = node.find_value(name);
    if (!v) return file_not_found;
    out = *v;
    return ok;
  });
}

result key::query_text(std::u16string_view name, std::u16string& out) const {
  value v;
  if (result r = query_value(name, v); r != ok) return r;
  return v.as_text(out) ? ok : file_not_found;
}

result key::query_dword(std::u16string_view name, uint32_t& out) const {
  value v;
  if (result r = query_value(name, v); r != ok) return r;
  return v.as_dword(out) ? ok : file_not_found;
}

result key::set_value(std::u16string_view name, const value& v) const {
  if (name.size() > max_value_name) return invalid_parameter;
  return change([&](key_node&, key_node& node, bool& changed) {
    const value* old = node.find_value(name);
    changed = !old || !(*old == v);
    if (changed) node.set_value(name, v);
    return ok;
  });
}

result key::delete_value(std::u16string_view name) const {
  return change([&](key_node&, key_node& node, bool& changed) {
    changed = node.remove_value(name);
    return changed ? ok : file_not_found;
  });
}

result key::enum_subkey(uint32_t index, std::u16string& name) const {
  return with_node([&](const key_node&, const key_node& node) {
    if (index >= node.child_count()) return no_more_items;
    name = node.child_at(index).name();
    return ok;
  });
}

result key::enum_value(uint32_t index, std::u16string& name, value* v) const {
  return with_node([&](const key_node&, const key_node& node) {
    if (index >= node.value_count()) return no_more_items;
    name = node.value_at(index).first;
    if (v) *v = node.value_at(index).second;
    return ok;
  });
}

result key::query_info(uint32_t& subkeys, uint32_t& values) const {
  return with_node([&](const key_node&, const key_node& node) {
    subkeys = uint32_t(node.child_count());
    values = uint32_t(node.value_count());
    return ok;
  });
}

namespace {

// Removes the key at `steps` below `root`; with `whole_tree` false only when it has no subkeys.
result remove_key(key_node& root, std::vector<std::u16string> steps, bool whole_tree) {
  const std::u16string leaf = steps.back();
  steps.pop_back();
  key_node* parent = root.find(steps);
  const key_node* target = parent ? parent->child(leaf) : nullptr;
  if (!target) return file_not_found;
  if (!whole_tree && target->child_count() > 0) return key_has_children;
  parent->remove_child(leaf);
  return ok;
}

}  // namespace

result key::delete_subkey(std::u16string_view sub) const { return remove_subkey(sub, false); }

result key::delete_tree(std::u16string_view sub) const { return remove_subkey(sub, true); }

result key::remove_subkey(std::u16string_view sub, bool whole_tree) const {
  std::vector<std::u16string> steps;
  if (result r = sub_steps(sub, steps); r != ok) return r;
  if (steps.size() == steps_.size()) return invalid_parameter;
  return change([&](key_node& root, key_node&, bool& changed) {
    const result r = remove_key(root, steps, whole_tree);
    changed = r == ok;
    return r;
  });
}

}  // namespace qr::reg
