#include "foundation/dict.h"

#include <cstring>
#include <memory>
#include <random>
#include <string_view>

#include "foundation/name_hash.h"

namespace qr {
namespace {

// FNV-1a over the name's bytes from a seed drawn once per process, then mixed so that every
// bit of the hash moves the slot.
uint32_t seeded_hash(std::string_view name) {
  static const uint32_t seed = std::random_device{}();
  uint32_t h = 2166136261u ^ seed;
  for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  return h ^ (h >> 16);
}

}  // namespace

dict_entry::dict_entry(const char* name, const unistr& value)
    : name_(name ? name : ""),
      value_(value),
      hash_(name_hash(name_.c_str())),
      index_hash_(seeded_hash(name_)) {}

dict::~dict() {
  // A loop rather than a chain of destructors, so that a long list cannot exhaust the stack.
  for (dict_entry* e = first_; e;) {
    dict_entry* next = e->next_;
    delete e;
    e = next;
  }
}

void dict::place(std::vector<slot>& slots, dict_entry* entry) {
  const size_t mask = slots.size() - 1;
  size_t at = entry->index_hash_ & mask;
  while (slots[at].entry) at = (at + 1) & mask;
  slots[at] = slot{entry->index_hash_, entry};
}

dict_entry* dict::find(const char* name) const {
  if (!name) name = "";
  if (!slots_.empty()) {
    const uint32_t hash = seeded_hash(name);
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask; slots_[at].entry; at = (at + 1) & mask)
      if (slots_[at].hash == hash && slots_[at].entry->name_ == name) return slots_[at].entry;
    return nullptr;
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
  // The index takes the entry before the list does, and a larger table is filled before it
  // replaces the old one, so that running out of memory leaves the two in agreement.
  auto made = std::unique_ptr<dict_entry>(new dict_entry(name, value));
  dict_entry* e = made.get();
  const size_t count = count_ + 1;
  if (count > indexed_from && count * 2 > slots_.size()) {
    size_t size = 64;
    while (size < count * 2) size *= 2;
    std::vector<slot> slots(size);
    for (dict_entry* at = first_; at; at = at->next_) place(slots, at);
    place(slots, e);
    slots_.swap(slots);
  } else if (!slots_.empty()) {
    place(slots_, e);
  }
  made.release();
  if (last_)
    last_->next_ = e;
  else
    first_ = e;
  last_ = e;
  count_ = count;
  return e;
}

dict_entry* dict::get(const char* name) {
  if (dict_entry* e = find(name)) return e;
  return set(name, unistr());
}

}  // namespace qr
