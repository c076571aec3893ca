#pragma once
// Windows's file attribute bits.

#include <cstdint>

namespace qr::fs {

enum file_attribute : uint32_t {
  attr_read_only = 0x1,
  attr_hidden = 0x2,
  attr_system = 0x4,
  attr_directory = 0x10,
  attr_archive = 0x20,
  attr_device = 0x40,
  attr_normal = 0x80,
  attr_temporary = 0x100,
  attr_sparse = 0x200,
  attr_reparse_point = 0x400,
  attr_compressed = 0x800,
  attr_offline = 0x1000,
  attr_not_indexed = 0x2000,
  attr_encrypted = 0x4000,
};

// The bits kept in the attribute store; the others follow from the file itself.
inline constexpr uint32_t stored_attributes = attr_read_only | attr_hidden | attr_system |
                                              attr_archive | attr_temporary | attr_offline |
                                              attr_not_indexed | attr_compressed;

// "No value" for an attribute query, as Windows answered for a missing file.
inline constexpr uint32_t invalid_attributes = 0xFFFFFFFF;

}  // namespace qr::fs
