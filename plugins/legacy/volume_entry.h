#pragma once
// The 128-byte volume-table entry that heads every archive file, and the checks that decide
// whether its volume can be read: signature, old-layout conversion, vendor volumes,
// encipherment and the compression method. Little-endian throughout.

#include <array>
#include <cstddef>
#include <cstdint>

#include "plugins/legacy/little_endian.h"

namespace qr::legacyset {

inline constexpr size_t volume_entry_size = 128;

// Volume flag bits (byte 56).
inline constexpr uint8_t vflag_vendor = 0x01;
inline constexpr uint8_t vflag_multi_cartridge = 0x02;
inline constexpr uint8_t vflag_spanning = 0x10;
inline constexpr uint8_t vflag_directory_last = 0x20;

inline constexpr uint8_t os_dos = 1;

struct volume_entry {
  std::array<uint8_t, volume_entry_size> raw{};

  uint16_t start_segment() const { return u16(4); }
  uint32_t created() const { return u32(52); }
  uint8_t flags() const { return raw[56]; }
  uint8_t sequence() const { return raw[57]; }
  uint32_t directory_size() const { return u32(92); }
  uint64_t data_size() const { return u32(96) | (uint64_t{u32(100)} << 32); }
  uint8_t logical_device() const { return raw[122]; }
  uint8_t compression() const { return raw[124]; }
  uint8_t os_type() const { return raw[125]; }
  bool directory_last() const { return (flags() & vflag_directory_last) != 0; }
  bool spans_cartridges() const {
    return (flags() & vflag_multi_cartridge) != 0 || sequence() > 1;
  }
  bool enciphered() const { return (compression() & 0x18) == 0x18; }
  // The vendor extension begins with a vendor code at 58 ("MTN") or 62 ("QRXE").
  bool vendor_code_at(size_t offset, const char* code) const;

  uint16_t u16(size_t at) const { return le16(&raw[at]); }
  uint32_t u32(size_t at) const { return le32(&raw[at]); }
};

// The header mode of compressed segments: 0 none, 1 old layout (4-byte count), 2 current
// layout (8-byte count), 4 segment spanning (4 unread bytes, then the 8-byte count).
struct accepted_volume {
  int error = 0;
  int compression_mode = 0;
  bool old_layout = false;
};

// Checks the entry and converts an old-layout entry in place. The error is one of
// err_unknown_format, err_key, err_vendor, err_compression, or 0.
accepted_volume accept_volume(volume_entry& entry);

// Whether two entries describe the same volume (the continuation test): signature,
// description, creation date, password (blank and NUL alike), OS version, source drive,
// logical device and OS type.
bool same_volume(const volume_entry& a, const volume_entry& b);

}  // namespace qr::legacyset
