/*
 * Keeps descriptors in a fixed table of slots that callers address by number. acl_open claims a
 * slot with a mode; the load, read and write calls check it, so a slot is either filled for
 * reading or collected into, not both. A read slot needs acl_load or acl_preload before acl_read
 * has bytes to give.
 */
#include "engine/item/acl_slots.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/security/security_descriptor_posix.h"

namespace qr::engine {

namespace {

struct acl_slot {
  unistr path;
  bool in_use = false;
  bool loaded = false;
  char mode = 0;
  std::vector<uint8_t> buffer;
  size_t position = 0;
};

std::array<acl_slot, acl_slot_count>& slots() {
  static std::array<acl_slot, acl_slot_count> table;
  return table;
}

acl_slot* slot_at(int slot) {
  // A closed slot or a number out of range, such as the -1 of a failed acl_open, gives null, which
  // callers take as nothing to do.
  if (slot < 0 || slot >= acl_slot_count || !slots()[size_t(slot)].in_use) return nullptr;
  return &slots()[size_t(slot)];
}

const std::vector<uint8_t> no_bytes;

}  // namespace

int acl_open(const unistr& path, char mode) {
  for (int i = 0; i < acl_slot_count; ++i) {
    acl_slot& s = slots()[size_t(i)];
    if (s.in_use) continue;
    s = acl_slot{};
    s.path = path;
    s.in_use = true;
    s.mode = mode;
    return i;
  }
  return -1;
}

uint32_t acl_load(int slot) {
  acl_slot* s = slot_at(slot);
  if (!s || s->mode != acl_mode_read) return 0;
  if (!s->loaded) {
    s->buffer = security::read_security_descriptor(s->path.view());
    // Set even when the capture came back empty, so it is not tried again.
    s->loaded = true;
  }
  return uint32_t(s->buffer.size());
}

void acl_preload(int slot, std::vector<uint8_t> descriptor) {
  acl_slot* s = slot_at(slot);
  if (!s || s->mode != acl_mode_read) return;
  // The read position is not reset, so the descriptor must be given before the first acl_read.
  s->buffer = std::move(descriptor);
  s->loaded = true;
}

int acl_read(void* destination, int length, int slot) {
  acl_slot* s = slot_at(slot);
  if (!s || s->mode != acl_mode_read || length <= 0) return 0;
  // With 2500 bytes held, reads of 1024 return 1024, 1024, 452, then 0.
  const size_t n = std::min(size_t(length), s->buffer.size() - s->position);
  std::memcpy(destination, s->buffer.data() + s->position, n);
  s->position += n;
  return int(n);
}

int acl_write(const void* source, int length, int slot) {
  acl_slot* s = slot_at(slot);
  if (!s || s->mode != acl_mode_write || length <= 0) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(source);
  s->buffer.insert(s->buffer.end(), p, p + length);
  return length;
}

// The reference is to the slot's own buffer: copy it before acl_close clears it.
const std::vector<uint8_t>& acl_bytes(int slot) {
  acl_slot* s = slot_at(slot);
  return s ? s->buffer : no_bytes;
}

void acl_close(int slot) {
  if (acl_slot* s = slot_at(slot)) *s = acl_slot{};
}

int acl_slots_in_use() {
  return int(std::count_if(slots().begin(), slots().end(), [](const acl_slot& s) { return s.in_use; }));
}

}  // namespace qr::engine
