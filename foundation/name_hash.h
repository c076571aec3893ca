#pragma once
// The hashes the dictionary and the XML tree look names and texts up by: the ELF hash over
// case-folded characters. Equal hashes only pre-select; callers still compare the texts.

#include <cstdint>

namespace qr {

// Narrow text: each byte counts as unsigned, "A"-"Z" raised to "a"-"z". A null text hashes
// as the empty one (0).
uint32_t name_hash(const char* text);
// The same hash ending before the first `stop` byte; a stop of 0 means the whole text.
uint32_t name_hash_to(const char* text, char stop);

// UTF-16 text: a unit below 128 counts lower-cased, 128 to 255 as it is, and 256 or more as
// (u >> 8) + (u & 0xFF). A null text hashes as the empty one (0).
uint32_t wtext_hash(const char16_t* text);
uint32_t wtext_hash_to(const char16_t* text, char16_t stop);

}  // namespace qr
