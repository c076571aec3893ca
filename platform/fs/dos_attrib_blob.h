#pragma once
// The extended attribute "user.DOSATTRIB" in the layout Samba uses, so that files shared
// through Samba and files handled here keep one set of DOS attributes and creation times.
//
// The value is the NDR encoding of: the attributes as NUL-terminated ASCII hexadecimal
// ("0x20"), padded to 2 bytes; a 16-bit version; the union level (16 bits, equal to the
// version), padded to 4 bytes; then the version's record, all little-endian:
//   1: attrib, ea_size (32 bits); size, alloc_size, create_time, change_time (64 bits)
//   2: flags, attrib, ea_size; size, alloc_size, create_time, change_time, write_time; name
//   3: valid_flags, attrib, ea_size; size, alloc_size, create_time, change_time
//   4: valid_flags, attrib; itime, create_time
//   5: valid_flags, attrib; create_time
// Older writers stored only the hexadecimal text. Times are FILETIME values. We write
// version 4, which current Samba and the kernel's SMB server both read.

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qr::fs {

inline constexpr char dos_attrib_xattr[] = "user.DOSATTRIB";

inline constexpr uint32_t dosinfo_valid_attrib = 0x01;
inline constexpr uint32_t dosinfo_valid_create_time = 0x10;

struct dos_info {
  uint32_t attributes = 0;
  bool has_create_time = false;
  uint64_t create_time = 0;  // FILETIME
};

// What one read of a file's DOS information found, with the file's change time as seen just
// before it: every write of an attribute moves that time, so while it stays the same the record
// is still the file's, and a later rewrite of it (an archive bit cleared) need not read it again.
struct read_dos_record {
  bool read = false;       // false: nothing was read, the record is unknown
  bool stored = false;     // the file had a record
  bool supported = true;   // its file system keeps extended attributes
  dos_info info;
  timespec changed{};      // the file's change time when its status was read, just before
  // What the archive mark (archive_mark.h) said, where the record leaves the archive bit to
  // it. A mark's write moves the change time too, so while that stays the same the answer stands.
  enum class mark_state : uint8_t { unread, none, holds, fails };
  mark_state mark = mark_state::unread;
};

std::vector<uint8_t> encode_dos_attrib(const dos_info& info);
// False when the value is none of the forms above.
bool decode_dos_attrib(const uint8_t* data, size_t size, dos_info& info);

}  // namespace qr::fs
