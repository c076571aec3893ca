/*
 * Converts between the descriptor struct and its self-relative bytes. Encoding appends each part
 * to one growing vector, behind a header whose offsets start at zero and are patched as the parts
 * are placed. Decoding checks those offsets first, then hands each part's reader a pointer and the
 * number of bytes left in the buffer, so a reader can judge its own bounds. The small SID makers
 * and matchers at the end serve the mapping to and from POSIX ownership and ACLs. No state is kept
 * between calls.
 */
#include "platform/security/security_descriptor.h"

namespace qr::security {

namespace {

inline constexpr uint8_t sid_revision = 1;
inline constexpr uint8_t acl_revision = 2;
inline constexpr size_t acl_header_size = 8;
inline constexpr size_t ace_header_size = 4;
inline constexpr uint32_t unix_authority = 22;
inline constexpr uint32_t unix_users = 1;
inline constexpr uint32_t unix_groups = 2;
inline constexpr uint32_t unix_masks = 3;

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
// Overwrites four bytes already in the vector and never grows it, so at + 4 must not exceed
// out.size().
void set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) {
  // Each byte is widened to unsigned before its shift: as a promoted int, a top byte of 0x80 or
  // more would be shifted into the sign bit.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

size_t sid_size(const sid& s) { return 8 + 4 * s.sub.size(); }

void put_sid(std::vector<uint8_t>& out, const sid& s) {
  out.push_back(sid_revision);
  out.push_back(uint8_t(s.sub.size()));
  // The authority goes out high byte first, unlike every other number here. S-1-22-1-1000 becomes
  // 01 02, then 00 00 00 00 00 16, then 01 00 00 00 and E8 03 00 00: 16 bytes.
  for (int i = 5; i >= 0; --i) out.push_back(uint8_t(s.authority >> (8 * i)));
  for (uint32_t v : s.sub) put32(out, v);
}

// The SID at data[0..size): its length in `used`, false when it does not fit.
bool get_sid(const uint8_t* data, size_t size, sid& out, size_t& used) {
  if (size < 8 || data[0] != sid_revision || data[1] > max_sub_authorities) return false;
  used = 8 + 4 * size_t(data[1]);
  // The count byte comes from the input, so the length it implies is tested before any
  // sub-authority is read: a count of 2 needs 16 bytes.
  if (used > size) return false;
  out.authority = 0;
  for (int i = 0; i < 6; ++i) out.authority = out.authority << 8 | data[2 + i];
  out.sub.clear();
  for (size_t i = 0; i < data[1]; ++i) out.sub.push_back(get32(data + 8 + 4 * i));
  return true;
}

void put_acl(std::vector<uint8_t>& out, const std::vector<ace>& entries) {
  size_t size = acl_header_size;
  // The extra 4 is the access mask. One entry for Everyone takes 4 + 4 + 12 = 20 bytes, which
  // makes the whole list 28.
  for (const ace& e : entries) size += ace_header_size + 4 + sid_size(e.who);
  out.push_back(acl_revision);
  out.push_back(0);
  put16(out, uint16_t(size));
  put16(out, uint16_t(entries.size()));
  put16(out, 0);
  for (const ace& e : entries) {
    out.push_back(e.type);
    out.push_back(e.flags);
    put16(out, uint16_t(ace_header_size + 4 + sid_size(e.who)));
    put32(out, e.mask);
    put_sid(out, e.who);
  }
}

// The ACL at data[0..size): its declared size in `acl_size`.
bool acl_extent(const uint8_t* data, size_t size, size_t& acl_size) {
  if (size < acl_header_size) return false;
  acl_size = get16(data + 2);
  return acl_size >= acl_header_size && acl_size <= size;
}

bool get_acl(const uint8_t* data, size_t size, descriptor& out) {
  size_t acl_size = 0;
  if (!acl_extent(data, size, acl_size)) return false;
  const size_t count = get16(data + 4);
  size_t at = acl_header_size;
  for (size_t i = 0; i < count; ++i) {
    // at never passes acl_size, because line by line each step is bounded by what remains; the
    // unsigned subtraction therefore cannot wrap.
    if (acl_size - at < ace_header_size) return false;
    const uint8_t* p = data + at;
    const size_t ace_size = get16(p + 2);
    // The lower bound also guarantees progress: an entry of size 0 would leave the loop on the
    // same bytes for the rest of the count.
    if (ace_size < ace_header_size || ace_size > acl_size - at) return false;
    if (p[0] == ace_access_allowed || p[0] == ace_access_denied) {
      ace e;
      e.type = p[0];
      e.flags = p[1];
      size_t used = 0;
      // Room for the mask has to be certain before it is read, and it keeps the size passed to
      // get_sid from wrapping below zero.
      if (ace_size < ace_header_size + 4) return false;
      e.mask = get32(p + ace_header_size);
      if (!get_sid(p + ace_header_size + 4, ace_size - ace_header_size - 4, e.who, used))
        return false;
      out.dacl.push_back(std::move(e));
    } else {
      // Skipped by its declared size and only flagged, as its layout is unknown. Encoding the
      // struct again would lose it, which is why apply_descriptor keeps the original bytes when
      // this is set.
      out.has_foreign_entries = true;
    }
    at += ace_size;
  }
  return true;
}

sid make_sid(uint64_t authority, std::vector<uint32_t> sub) { return sid{authority, std::move(sub)}; }

std::optional<uint32_t> unix_id_of(const sid& s, uint32_t kind) {
  // The count must be exactly 2: S-1-22-1-1000 yields 1000 as a user and nothing as a group.
  if (s.authority != unix_authority || s.sub.size() != 2 || s.sub[0] != kind) return {};
  return s.sub[1];
}

}  // namespace

std::string sid::text() const {
  std::string t = "S-1-" + std::to_string(authority);
  for (uint32_t v : sub) t += "-" + std::to_string(v);
  return t;
}

std::vector<uint8_t> encode_descriptor(const descriptor& d) {
  std::vector<uint8_t> out;
  out.push_back(1);
  out.push_back(d.rm_control);
  uint16_t control = uint16_t(d.control | se_self_relative);
  // The presence bits follow the struct's contents, not the control word passed in; other bits,
  // such as se_dacl_protected, go through unchanged.
  control = d.rm_control != 0 ? control | se_rm_control_valid : control & ~se_rm_control_valid;
  control = d.dacl_present ? control | se_dacl_present : control & ~se_dacl_present;
  control = d.sacl_bytes.empty() ? control & ~se_sacl_present : control | se_sacl_present;
  put16(out, control);
  for (int i = 0; i < 4; ++i) put32(out, 0);
  if (d.owner) {
    // The current size is the offset at which the next part begins. With Unix owner and group SIDs
    // and no SACL, the owner lies at 20, the group at 36 and the DACL at 52.
    set32(out, 4, uint32_t(out.size()));
    put_sid(out, *d.owner);
  }
  if (d.group) {
    set32(out, 8, uint32_t(out.size()));
    put_sid(out, *d.group);
  }
  if (!d.sacl_bytes.empty()) {
    set32(out, 12, uint32_t(out.size()));
    out.insert(out.end(), d.sacl_bytes.begin(), d.sacl_bytes.end());
  }
  if (d.dacl_present) {
    set32(out, 16, uint32_t(out.size()));
    put_acl(out, d.dacl);
  }
  return out;
}

bool decode_descriptor(const uint8_t* data, size_t size, descriptor& out) {
  out = descriptor{};
  if (data == nullptr || size < descriptor_header_size || data[0] != 1) return false;
  out.control = get16(data + 2);
  if (!(out.control & se_self_relative)) return false;
  out.rm_control = (out.control & se_rm_control_valid) ? data[1] : 0;
  const uint32_t owner = get32(data + 4), group = get32(data + 8);
  const uint32_t sacl = get32(data + 12), dacl = get32(data + 16);
  // Zero means the part is absent. The bound at < size keeps size - at positive for the readers
  // below.
  for (uint32_t at : {owner, group, sacl, dacl})
    if (at != 0 && (at < descriptor_header_size || at >= size)) return false;
  size_t used = 0;
  if (owner != 0 && !get_sid(data + owner, size - owner, out.owner.emplace(), used)) return false;
  if (group != 0 && !get_sid(data + group, size - group, out.group.emplace(), used)) return false;
  if ((out.control & se_sacl_present) && sacl != 0) {
    size_t acl_size = 0;
    if (!acl_extent(data + sacl, size - sacl, acl_size)) return false;
    // Only the list's declared size is copied, not the rest of the buffer, where other parts may
    // follow.
    out.sacl_bytes.assign(data + sacl, data + sacl + acl_size);
  }
  out.dacl_present = (out.control & se_dacl_present) != 0;
  if (out.dacl_present && dacl != 0 && !get_acl(data + dacl, size - dacl, out)) return false;
  return true;
}

sid everyone_sid() { return make_sid(1, {0}); }
sid creator_owner_sid() { return make_sid(3, {0}); }
sid creator_group_sid() { return make_sid(3, {1}); }
sid unix_user_sid(uint32_t uid) { return make_sid(unix_authority, {unix_users, uid}); }
sid unix_group_sid(uint32_t gid) { return make_sid(unix_authority, {unix_groups, gid}); }
sid acl_mask_sid() { return make_sid(unix_authority, {unix_masks, 0}); }
std::optional<uint32_t> unix_user_of(const sid& s) { return unix_id_of(s, unix_users); }
std::optional<uint32_t> unix_group_of(const sid& s) { return unix_id_of(s, unix_groups); }

}  // namespace qr::security
