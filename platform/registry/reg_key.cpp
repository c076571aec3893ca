/*
 * Carries out reads and changes on registry keys, each held as a hive and a list of steps rather
 * than a pointer into a tree, so a call walks from the root again and finds out whether the key
 * still exists. Reads go through with_node or with_values and see the thread's open batch, else
 * the hive. Changes funnel through change_with_secrets, which hands a function to that batch or to
 * update_hive_and_secrets; the function reports in hive_writes which of the two trees it altered.
 */
#include "platform/registry/reg_key.h"

#include <memory>

#include "platform/registry/write_batch.h"

namespace qr::reg {

// The hive as this thread sees it: its open batch's copies (write_batch.h), else the hive.
namespace {

result thread_view(hive h, std::shared_ptr<const key_node>& root) {
  if (write_batch* batch = write_batch::open_on_thread(h)) return batch->settings(root);
  return read_hive(h, root);
}

result thread_view_of_secrets(hive h, std::shared_ptr<const key_node>& root) {
  if (write_batch* batch = write_batch::open_on_thread(h)) return batch->secrets(root);
  return read_secrets(h, root);
}

}  // namespace

template <typename Visit>
result key::with_node(Visit&& visit) const {
  if (!open_) return invalid_handle;
  // Keeps the tree alive while visit runs; references into it may dangle once this returns, so
  // visitors copy out what they need.
  std::shared_ptr<const key_node> root;
  if (result r = thread_view(hive_, root); r != ok) return r;
  const key_node* node = root->find(steps_);
  if (!node) return key_deleted;
  return visit(*root, *node);
}

template <typename Apply>
result key::change(Apply&& apply) const {
  return change_with_secrets(
      [apply = std::forward<Apply>(apply)](key_node& root, key_node& node, key_node&,
                                           hive_writes& store) mutable {
        bool changed = false;
        const result r = apply(root, node, changed);
        store.settings = changed;
        return r;
      });
}

template <typename Visit>
result key::with_values(Visit&& visit) const {
  return with_node([&](const key_node&, const key_node& node) {
    // Visitors get null for the secrets when the side tree has no node at this key's path, and
    // must test for it.
    std::shared_ptr<const key_node> secrets;
    if (result r = thread_view_of_secrets(hive_, secrets); r != ok) return r;
    return visit(node, secrets->find(steps_));
  });
}

// `apply` owns what it needs (it captures by value): in a batch it is run again when the
// batch is stored.
template <typename Apply>
result key::change_with_secrets(Apply&& apply) const {
  if (!open_) return invalid_handle;
  // The steps are copied, since the function may run after this key object is gone. It looks the
  // key up in the tree it is given each time, so a key removed in the meantime gives key_deleted
  // rather than being made anew.
  write_batch::change change = [steps = steps_, apply = std::forward<Apply>(apply)](
                                   key_node& root, key_node& secrets, hive_writes& store) mutable {
    key_node* node = root.find(steps);
    if (!node) return key_deleted;
    return apply(root, *node, secrets, store);
  };
  if (write_batch* batch = write_batch::open_on_thread(hive_)) return batch->apply(std::move(change));
  return update_hive_and_secrets(hive_, change);
}

namespace {

using named_value = std::pair<std::u16string, value>;

// The key's secret values that it does not also hold as plain values, in their order. A
// writer killed between the hive file and its secrets may leave a value in both; the plain one
// counts then.
std::vector<const named_value*> secrets_only(const key_node& node, const key_node* secrets) {
  std::vector<const named_value*> out;
  for (size_t i = 0; secrets && i < secrets->value_count(); ++i) {
    const named_value& secret = secrets->value_at(i);
    if (!node.find_value(secret.first)) out.push_back(&secret);
  }
  return out;
}

// Removes the keys along `steps` that no longer hold a value or a subkey, deepest first, so the
// side file of secrets keeps no empty traces of deleted keys.
void prune_empty_keys(key_node& root, std::vector<std::u16string> steps) {
  while (!steps.empty()) {
    // With a value left in A, pruning the path A, B, C removes C, then B, and stops at A. A
    // missing node is passed over, as remove_child then finds nothing, and the root is not removed
    // because the loop ends at an empty path.
    const key_node* node = root.find(steps);
    if (node && (node->value_count() > 0 || node->child_count() > 0)) return;
    const std::u16string leaf = steps.back();
    steps.pop_back();
    if (key_node* parent = root.find(steps)) parent->remove_child(leaf);
  }
}

// Removes the secret `name` of the key at `steps`; false when it has none.
bool remove_secret(key_node& secrets, const std::vector<std::u16string>& steps,
                   std::u16string_view name) {
  key_node* node = secrets.find(steps);
  if (!node || !node->remove_value(name)) return false;
  prune_empty_keys(secrets, steps);
  return true;
}

}  // namespace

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
  // split_key_path bounds only the part it is given, so the sum is checked here: 500 steps plus 13
  // makes 513 and is refused.
  if (steps_.size() + more.size() > max_key_depth) return invalid_parameter;
  steps = steps_;
  steps.insert(steps.end(), more.begin(), more.end());
  return ok;
}

result key::open(hive h, std::u16string_view path, key& out) {
  key root_key;
  // Empty steps name the hive's root, which find returns without a lookup, so this key works even
  // for a hive that has no keys yet.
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
  // Shared rather than a local captured by reference: a batch may run the function again after
  // this call has returned.
  auto made = std::make_shared<bool>(false);
  const result r = change([made, steps, from = steps_.size()](key_node&, key_node& node,
                                                              bool& changed) {
    key_node* at = &node;
    *made = false;
    // node already stands at depth from, so only the steps added by sub are walked: with A\B open
    // and C\D asked for, i takes 2 and 3.
    for (size_t i = from; i < steps.size(); ++i) {
      bool new_node = false;
      at = &at->child_or_add(steps[i], &new_node);
      *made = *made || new_node;
    }
    changed = *made;
    return ok;
  });
  if (r != ok) return r;
  if (created) *created = *made;
  return adopt(hive_, std::move(steps), out);
}

result key::query_value(std::u16string_view name, value& out) const {
  const value* plain = nullptr;
  const result r = with_node([&](const key_node&, const key_node& node) {
    plain = node.find_value(name);
    if (plain) out = *plain;
    return ok;
  });
  // plain is only tested here, not followed, since the tree it points into may be gone; out was
  // filled while that tree was held.
  if (r != ok || plain) return r;
  // Only a value the hive file lacks is looked for among the secrets.
  return with_values([&](const key_node&, const key_node* secrets) {
    const value* v = secrets ? secrets->find_value(name) : nullptr;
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
  // Most writes store what is there already (a program storing all of its settings as it
  // ends): they are answered from the snapshot, without copying the whole hive under its lock.
  const bool already = with_values([&](const key_node& node, const key_node* secrets) {
                         const value* old = node.find_value(name);
                         // An equal plain value is not enough: a secret of the same name still has
                         // to be removed, so that case goes on to the full change.
                         const bool same = old && *old == v &&
                                           !(secrets && secrets->find_value(name));
                         return same ? ok : file_not_found;
                       }) == ok;
  // A closed or deleted key also goes on below, where change_with_secrets returns the actual
  // error.
  if (already) return ok;
  return change_with_secrets([name = std::u16string(name), v, steps = steps_](
                                 key_node&, key_node& node, key_node& secrets, hive_writes& store) {
    // Compared again, because the tree given here may differ from the one seen above.
    const value* old = node.find_value(name);
    store.settings = !old || !(*old == v);
    if (store.settings) node.set_value(name, v);
    store.secrets = remove_secret(secrets, steps, name);
    store.settings_first = true;
    return ok;
  });
}

result key::set_secret_value(std::u16string_view name, const value& v) const {
  if (name.size() > max_value_name) return invalid_parameter;
  return change_with_secrets([name = std::u16string(name), v, steps = steps_](
                                 key_node&, key_node& node, key_node& secrets, hive_writes& store) {
    key_node* at = &secrets;
    for (const std::u16string& step : steps) at = &at->child_or_add(step);
    const value* old = at->find_value(name);
    store.secrets = !old || !(*old == v);
    if (store.secrets) at->set_value(name, v);
    store.settings = node.remove_value(name);
    // The value now arrives in the side file, so that is stored first; a stop in between leaves
    // the old plain value in force.
    store.settings_first = false;
    return ok;
  });
}

result key::delete_value(std::u16string_view name) const {
  return change_with_secrets([name = std::u16string(name), steps = steps_](
                                 key_node&, key_node& node, key_node& secrets, hive_writes& store) {
    // Both places are cleared, without stopping at the first hit: a secret left behind would be
    // found by query_value once the plain value is gone.
    store.secrets = remove_secret(secrets, steps, name);
    store.settings = node.remove_value(name);
    return store.settings || store.secrets ? ok : file_not_found;
  });
}

result key::enum_subkey(uint32_t index, std::u16string& name) const {
  return with_node([&](const key_node&, const key_node& node) {
    // The index counts in the current sorted list, so a caller that deletes while enumerating sees
    // later keys move down: after the key at 0 is deleted, the former 1 answers to 0.
    if (index >= node.child_count()) return no_more_items;
    name = node.child_at(index).name();
    return ok;
  });
}

result key::enum_value(uint32_t index, std::u16string& name, value* v) const {
  return with_values([&](const key_node& node, const key_node* secrets) {
    const named_value* at = nullptr;
    if (index < node.value_count()) {
      at = &node.value_at(index);
    } else {
      // With 3 plain values and 2 secrets of other names, index 3 gives the first secret, 4 the
      // second, and 5 ends the list. The subtraction cannot wrap, since index is at least
      // value_count here.
      const std::vector<const named_value*> more = secrets_only(node, secrets);
      if (index - node.value_count() >= more.size()) return no_more_items;
      at = more[index - node.value_count()];
    }
    name = at->first;
    if (v) *v = at->second;
    return ok;
  });
}

result key::query_info(uint32_t& subkeys, uint32_t& values) const {
  return with_values([&](const key_node& node, const key_node* secrets) {
    subkeys = uint32_t(node.child_count());
    // Counts as enum_value does, leaving out secrets that a plain value hides, so the indexes
    // below this count are the ones that answer.
    values = uint32_t(node.value_count() + secrets_only(node, secrets).size());
    return ok;
  });
}

namespace {

// Removes the key at `steps` below `root`; with `whole_tree` false only when it has no subkeys.
result remove_key(key_node& root, std::vector<std::u16string> steps, bool whole_tree) {
  // steps must not be empty; remove_subkey ensures this by refusing a path that adds no step.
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
  return change_with_secrets([steps, whole_tree](key_node& root, key_node&, key_node& secrets,
                                                 hive_writes& store) {
    const result r = remove_key(root, steps, whole_tree);
    store.settings = r == ok;
    // The key's secrets go with it (before the key itself), so a key made again later under
    // that name does not find them.
    if (r == ok && secrets.find(steps)) {
      // Taken whole even for a plain delete: the hive's key is gone by now, so no secret at or
      // below this path has a key left to belong to.
      remove_key(secrets, steps, true);
      prune_empty_keys(secrets, {steps.begin(), steps.end() - 1});
      store.secrets = true;
    }
    return r;
  });
}

}  // namespace qr::reg
