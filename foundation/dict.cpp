#include "foundation/dict.h"

#include <cstring>
#include <memory>

#include "foundation/name_hash.h"

namespace qr {

dict_entry::dict_entry(const char* name, const unistr& value)
    : name_(name ? name : ""), value_(value), hash_(name_hash(name_.c_str())) {}

dict::~dict() {
  // A loop rather than a chain of destructors, so that a long list cannot exhaust the stack.
  for (dict_entry* e = first_; e;) {
    dict_entry* next = e->next_;
    delete e;
    e = next;
  }
}

dict_entry* dict::find(const char* name) const {
  if (!name) name = "";
  if (index_) {
    const auto it = index_->find(std::string_view(name));
    return it == index_->end() ? nullptr : it->second;
  }
  const uint32_t hash = name_hash(name);
  for (dict_entry* e = first_; e; e = e->next_)
    if (e->hash_ == hash && std::strcmp(e->name_.c_str(), name) == 0) return e;
  return nullptr;
}

dict_entry* dict::set(const char* name, const unistr& value) {
  if (dict_entry* e = find(name)) {
    e->value_ = value;
    return e;
  }
  // The index takes the entry before the list does, so that running out of memory leaves
  // the two in agreement.
  auto made = std::unique_ptr<dict_entry>(new dict_entry(name, value));
  dict_entry* e = made.get();
  if (index_) {
    index_->emplace(e->name_, e);
  } else if (count_ + 1 > indexed_from) {
    auto index = std::make_unique<name_index>();
    index->reserve((count_ + 1) * 2);
    for (dict_entry* at = first_; at; at = at->next_) index->emplace(at->name_, at);
    index->emplace(e->name_, e);
    index_ = std::move(index);
  }
  made.release();
  if (last_)
    last_->next_ = e;
  else
    first_ = e;
  last_ = e;
  ++count_;
  return e;
}

dict_entry* dict::get(const char* name) {
  if (dict_entry* e = find(name)) return e;
  return set(name, unistr());
}

}  // namespace qr
