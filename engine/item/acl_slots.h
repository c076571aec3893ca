#pragma once
// ACL slots: at most 16 security descriptors in use at once, one per path. A read slot ('r')
// captures the object's descriptor once and hands it out in pieces; a write slot ('w')
// collects a descriptor read back from a set until it is applied. Every slot opened is closed
// by its user, whether or not the item was finished: a slot left open would take one of the
// 16 for the rest of the process. Job thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/unistr.h"

namespace qr::engine {

inline constexpr int acl_slot_count = 16;
inline constexpr char acl_mode_read = 'r';
inline constexpr char acl_mode_write = 'w';

// A free slot for the path (0..15), or -1 when all are in use.
int acl_open(const unistr& path, char mode);
// An 'r' slot's descriptor, captured on the first call: its size (0 when none could be read).
uint32_t acl_load(int slot);
// Gives an 'r' slot the descriptor captured elsewhere (a read-ahead worker), in place of the
// capture acl_load would make.
void acl_preload(int slot, std::vector<uint8_t> descriptor);
// Copies at most `length` bytes from the slot's position on and advances it ('r' slots).
int acl_read(void* destination, int length, int slot);
// Appends to a 'w' slot's descriptor; the count taken.
int acl_write(const void* source, int length, int slot);
// The descriptor a slot holds.
const std::vector<uint8_t>& acl_bytes(int slot);
// Frees the slot.
void acl_close(int slot);
// Slots in use (for tests and leak checks).
int acl_slots_in_use();

}  // namespace qr::engine
