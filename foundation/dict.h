#pragma once
// dict: a small ordered name/value dictionary. Names are narrow (UTF-8) texts, values unistr;
// entries keep their insertion order. Lookups are case-sensitive: "Key" and "key" are two
// entries. A short dictionary is searched by walking its entries (comparing a case-folding
// hash first, then the name); one that outgrows a short walk gets an index by name (an
// open-addressing table of its entries, hashed with a seed of the process, so that no choice
// of names makes them collide on purpose), so that filling it with n entries costs time linear
// in n.
//
// The dictionary owns its entries; entry pointers stay valid until the dictionary goes. A
// dictionary belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/unistr.h"

namespace qr {

class dict_entry {
 public:
  const char* name() const { return name_.c_str(); }
  unistr& value() { return value_; }
  const unistr& value() const { return value_; }
  void set_value(const unistr& value) { value_ = value; }
  uint32_t hash() const { return hash_; }

 private:
  friend class dict;
  dict_entry(const char* name, const unistr& value);

  std::string name_;
  unistr value_;
  uint32_t hash_;
  uint32_t index_hash_;  // the seeded hash the index places the entry by
  dict_entry* next_ = nullptr;
};

class dict {
 public:
  dict() = default;
  virtual ~dict();
  dict(const dict&) = delete;
  dict& operator=(const dict&) = delete;

  // The entry of that exact name, or null. A null name is the empty name.
  dict_entry* find(const char* name) const;
  // Gives an existing entry a copy of the value (it keeps its place), or appends a new one.
  dict_entry* set(const char* name, const unistr& value);
  // find, and when the name is missing, set with an empty value: reading adds the name.
  dict_entry* get(const char* name);

  dict_entry* first() const { return first_; }
  // The entry after `entry`; a null argument gives the first entry.
  dict_entry* next(const dict_entry* entry) const { return entry ? entry->next_ : first_; }

  // Dictionaries with more entries than this are looked up through an index.
  static constexpr size_t indexed_from = 16;

 private:
  // One place of the index: an entry (null when free) and its seeded hash, kept here so that
  // a probe reads no entry whose hash differs.
  struct slot {
    uint32_t hash = 0;
    dict_entry* entry = nullptr;
  };
  // Puts an entry into a table with room for it.
  static void place(std::vector<slot>& slots, dict_entry* entry);

  dict_entry* first_ = nullptr;
  dict_entry* last_ = nullptr;  // appends need not walk the list
  size_t count_ = 0;
  // The index, at most half of its slots used. Empty while the dictionary is short, which
  // keeps the many small ones (XML nodes) cheap.
  std::vector<slot> slots_;
};

}  // namespace qr
