#pragma once
// Self-relative security descriptors in Windows's byte layout: a 20-byte
// header (revision 1, control word, offsets of owner, group, SACL and DACL), SIDs (revision 1,
// sub-authority count, 6-byte big-endian identifier authority, 32-bit sub-authorities) and
// ACLs (revision 2, size, entry count) of access entries (type, flags, size, access mask,
// SID). All numbers but the identifier authority are little-endian.
//
// The decoder takes outside bytes (a backup set): every offset and size is checked against the
// buffer, and anything that does not fit is refused rather than read past.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qr::security {

// Control bits.
inline constexpr uint16_t se_dacl_present = 0x0004;
inline constexpr uint16_t se_sacl_present = 0x0010;
inline constexpr uint16_t se_dacl_protected = 0x1000;
inline constexpr uint16_t se_rm_control_valid = 0x4000;
inline constexpr uint16_t se_self_relative = 0x8000;

// Entry types and flags.
inline constexpr uint8_t ace_access_allowed = 0;
inline constexpr uint8_t ace_access_denied = 1;
inline constexpr uint8_t ace_object_inherit = 0x01;
inline constexpr uint8_t ace_container_inherit = 0x02;
inline constexpr uint8_t ace_inherit_only = 0x08;

inline constexpr size_t descriptor_header_size = 20;
inline constexpr size_t max_sub_authorities = 15;

struct sid {
  uint64_t authority = 0;          // 48 bits
  std::vector<uint32_t> sub;       // at most max_sub_authorities

  bool operator==(const sid&) const = default;
  // "S-1-22-1-1000".
  std::string text() const;
};

struct ace {
  uint8_t type = ace_access_allowed;
  uint8_t flags = 0;
  uint32_t mask = 0;
  sid who;
  bool operator==(const ace&) const = default;
};

struct descriptor {
  uint16_t control = se_self_relative;
  // The resource manager's control bits (the header's second byte), which Windows
  // keeps for whoever applies the descriptor; they count only with
  // se_rm_control_valid, which encoding sets exactly when they are not 0.
  uint8_t rm_control = 0;
  std::optional<sid> owner;
  std::optional<sid> group;
  bool dacl_present = false;
  std::vector<ace> dacl;
  // An audit list is carried but never interpreted here.
  std::vector<uint8_t> sacl_bytes;
  // Entries of a type this layer does not know (object entries and the like).
  bool has_foreign_entries = false;
};

std::vector<uint8_t> encode_descriptor(const descriptor& d);
// False when the bytes are not a well-formed self-relative descriptor.
bool decode_descriptor(const uint8_t* data, size_t size, descriptor& out);

// Well-known SIDs: Everyone (S-1-1-0), Creator Owner (S-1-3-0), Creator Group (S-1-3-1), and
// the Unix SIDs of Samba: S-1-22-1-<uid> for users, S-1-22-2-<gid> for groups.
sid everyone_sid();
sid creator_owner_sid();
sid creator_group_sid();
sid unix_user_sid(uint32_t uid);
sid unix_group_sid(uint32_t gid);
// The POSIX ACL mask has no SID of its own anywhere; this system writes S-1-22-3-0 for it.
sid acl_mask_sid();
// The uid or gid of a Unix SID of that kind.
std::optional<uint32_t> unix_user_of(const sid& s);
std::optional<uint32_t> unix_group_of(const sid& s);

}  // namespace qr::security
