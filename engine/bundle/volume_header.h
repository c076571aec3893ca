#pragma once
// The volume header block's text: the first block of every set says which disaster-recovery
// setting wrote it, the Windows folder of the writing machine, the set's identity and, for an
// enciphered set, a key check that lets a reader refuse a wrong key before any item.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/bundle/bundle_format.h"
#include "foundation/blowfish.h"

namespace qr::bundle {

struct volume_fields {
  int disaster_recovery = 0;  // the job's "dr_bck" setting
  std::string windir;         // cut to max_windir bytes
  std::string job_key;        // eight lower-case hexadecimal digits; cut to 8
};

// The 1024-byte payload: the text, its NUL, zero filling. With a keyed cipher the text carries
// "ek=" and the 16 hexadecimal digits of the enciphered key-check block.
void build_volume_header(const volume_fields& fields, const blowfish* cipher,
                         uint8_t (&payload)[volume_header_size]);

// The value of a field ("windir=") up to the next line feed, never reading past `size`;
// empty when the field is missing.
std::string volume_field(const uint8_t* payload, size_t size, std::string_view field);

// Whether the header says the set is enciphered (it has an "ek=" line).
bool volume_enciphered(const uint8_t* payload, size_t size);

// Whether the "ek=" digits decipher with `cipher` to the key-check text (compared ignoring
// case). A missing or malformed "ek=" never matches.
bool volume_key_matches(const uint8_t* payload, size_t size, const blowfish& cipher);

// What the "ek=" digits say of a key. A key's check is its own enciphering of the key-check
// text, so another key's differs from it in about every digit: digits that differ from the
// key's own in a byte's worth or less are that key's check damaged, and the key is the set's.
enum class key_check_verdict {
  opens,       // the set's key
  damaged,     // the set's key; a digit or two of its check damaged
  unreadable,  // no well-formed check and none near the key's: no key can be told right
  other_key,   // a well-formed check another key made
};
key_check_verdict judge_key_check(const uint8_t* payload, size_t size, const blowfish& cipher);

}  // namespace qr::bundle
