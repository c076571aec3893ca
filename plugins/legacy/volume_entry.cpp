/*
 * Decides whether a volume-table entry can be read and whether two entries belong to one volume.
 * accept_volume tests the signature and encipherment, rewrites an old-layout entry in place, then
 * settles the vendor flag and the compression mode. same_volume compares raw bytes at the current
 * layout's offsets, so both entries should have been through accept_volume first.
 */
#include "plugins/legacy/volume_entry.h"

#include <cstring>

#include "plugins/legacy/legacy_errors.h"

namespace qr::legacyset {

namespace {

bool signature_ok(const volume_entry& e) {
  return std::memcmp(e.raw.data(), "VTBL", 4) == 0 || std::memcmp(e.raw.data(), "XTBL", 4) == 0;
}

// Earlier revisions of the table kept the fields from offset 100 on four bytes lower and
// had a 32-bit data size.
void convert_old_layout(volume_entry& e) {
  auto& r = e.raw;
  // Source and target ranges overlap, so the fields are read from a copy. Zeroing bytes 100 to 103
  // makes the upper half of data_size() 0.
  const std::array<uint8_t, volume_entry_size> old = r;
  r[100] = r[101] = r[102] = r[103] = 0;
  for (int i = 0; i < 2; ++i) {
    uint8_t v = old[100 + i];
    // A version byte with its top bit set is stored as its magnitude: 0xFD becomes 3.
    if ((v & 0x80) != 0) v = static_cast<uint8_t>(-v);
    r[104 + i] = v;
  }
  std::memcpy(&r[106], &old[102], 16);
  r[122] = old[118];
  r[124] = old[120];
  r[125] = old[121] == 0 ? 1 : old[121];
  r[123] = r[126] = r[127] = 0;
}

}  // namespace

bool volume_entry::vendor_code_at(size_t offset, const char* code) const {
  const size_t n = std::strlen(code);
  return std::memcmp(&raw[offset], code, n) == 0;
}

accepted_volume accept_volume(volume_entry& entry) {
  accepted_volume a;
  if (!signature_ok(entry)) {
    a.error = err_unknown_format;
    return a;
  }
  if (entry.enciphered()) {  // this system is given no key
    a.error = err_key;
    return a;
  }
  if ((entry.flags() & vflag_vendor) != 0 && entry.u16(58) == 0x0071) {
    entry.raw[56] = static_cast<uint8_t>(entry.raw[56] & ~vflag_vendor);
  } else if (entry.os_type() == 0) {
    convert_old_layout(entry);
    a.old_layout = true;
  }
  if ((entry.flags() & vflag_vendor) != 0) {
    a.error = err_vendor;
    return a;
  }
  if ((entry.compression() & 0x80) != 0) {
    if ((entry.compression() & 0x7F) != 1) {
      a.error = err_compression;
      return a;
    }
    // The old layout takes precedence over the spanning flag; in a current entry, compression 0x81
    // with flag 0x10 gives mode 4.
    a.compression_mode = a.old_layout ? 1 : (entry.flags() & vflag_spanning) != 0 ? 4 : 2;
  }
  return a;
}

bool same_volume(const volume_entry& a, const volume_entry& b) {
  auto same = [&](size_t at, size_t n) { return std::memcmp(&a.raw[at], &b.raw[at], n) == 0; };
  for (int i = 0; i < 8; ++i) {
    uint8_t x = a.raw[84 + i] == ' ' ? 0 : a.raw[84 + i];
    uint8_t y = b.raw[84 + i] == ' ' ? 0 : b.raw[84 + i];
    if (x != y) return false;
  }
  return same(0, 4) && same(8, 44) && same(52, 4) && same(104, 2) && same(106, 16) &&
         same(122, 1) && same(125, 1);
}

}  // namespace qr::legacyset
