#pragma once
// An open registry key: what the registry calls of Windows offered (open or
// create a key, query and set typed values, enumerate subkeys and values by index, delete
// values and keys), over the file-backed hives of hive_store.h.
//
// A key object names its hive and path; every call reads the hive's current content, so a
// change made by another process is seen by the next call. A key deleted while open answers
// key_deleted. Key objects are values: copy them freely; one object is used by one thread at
// a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/hive_store.h"
#include "platform/registry/reg_codes.h"
#include "platform/registry/reg_value.h"

namespace qr::reg {

class key {
 public:
  key() = default;

  // Opens an existing key (an empty path is the hive's root). Results: ok, file_not_found,
  // invalid_parameter (also for a path deeper than max_key_depth), bad_database, io_failed,
  // access_denied.
  static result open(hive h, std::u16string_view path, key& out);
  // Opens the key, creating it and every missing key above it; `created` tells which.
  static result create(hive h, std::u16string_view path, key& out, bool* created = nullptr);

  result open_subkey(std::u16string_view sub, key& out) const;
  result create_subkey(std::u16string_view sub, key& out, bool* created = nullptr) const;

  bool is_open() const { return open_; }
  void close() { open_ = false; }
  hive which() const { return hive_; }
  const std::vector<std::u16string>& steps() const { return steps_; }

  // An empty value name is the key's default value. file_not_found when it is not set.
  result query_value(std::u16string_view name, value& out) const;
  result set_value(std::u16string_view name, const value& v) const;
  // Stores a value (a password, a key) in the hive's side file of secrets, readable by its
  // owner only, and never in the hive file: a plain value of that name is removed from it.
  // query_value, enum_value and query_info see a secret like any other value (after the
  // key's plain values) when this user may read the side file; set_value of the same name
  // makes it plain again. Results as set_value.
  result set_secret_value(std::u16string_view name, const value& v) const;
  // Removes a plain or a secret value.
  result delete_value(std::u16string_view name) const;

  // Convenience forms of query_value: file_not_found also when the type does not fit.
  result query_text(std::u16string_view name, std::u16string& out) const;
  result query_dword(std::u16string_view name, uint32_t& out) const;

  // The subkey or value at `index` in enumeration order; no_more_items past the end.
  result enum_subkey(uint32_t index, std::u16string& name) const;
  result enum_value(uint32_t index, std::u16string& name, value* v = nullptr) const;
  result query_info(uint32_t& subkeys, uint32_t& values) const;

  // Deletes a subkey that has no subkeys of its own (key_has_children otherwise).
  result delete_subkey(std::u16string_view sub) const;
  // Deletes a subkey with everything below it.
  result delete_tree(std::u16string_view sub) const;

 private:
  // Runs `visit` on the key's node in the hive's current content.
  template <typename Visit>
  result with_node(Visit&& visit) const;
  // Changes the hive under its lock; `apply` gets the root and the key's own node.
  template <typename Apply>
  result change(Apply&& apply) const;
  // Runs `visit` on the key's node and its node of secrets (null when it has none).
  template <typename Visit>
  result with_values(Visit&& visit) const;
  // Changes the hive and its secrets under the hive's lock; `apply` gets both roots, the
  // key's own node and what to store.
  template <typename Apply>
  result change_with_secrets(Apply&& apply) const;
  result sub_steps(std::u16string_view sub, std::vector<std::u16string>& steps) const;
  result remove_subkey(std::u16string_view sub, bool whole_tree) const;
  static result adopt(hive h, std::vector<std::u16string> steps, key& out);

  bool open_ = false;
  hive hive_ = hive::local_machine;
  std::vector<std::u16string> steps_;
};

}  // namespace qr::reg
