#pragma once
// The stamps and attribute bits of the properties record, by their names in the record and in
// the order they are written.

#include <cstdint>

#include "foundation/file_info.h"

namespace qr::bundle {

struct attribute_bit {
  const char* name;
  uint32_t bit;
};

inline constexpr attribute_bit attribute_bits[] = {
    {"readonly", 0x1},       {"hidden", 0x2},      {"system", 0x4},
    {"directory", 0x10},     {"archive", 0x20},    {"encrypted", 0x4000},
    {"temporary", 0x100},    {"sparse", 0x200},    {"reparsepoint", 0x400},
    {"compressed", 0x800},   {"offline", 0x1000},
};

struct stamp_field {
  const char* name;
  datetime file_info::*stamp;
};

inline constexpr stamp_field stamp_fields[] = {
    {"created", &file_info::created},
    {"accessed", &file_info::accessed},
    {"modified", &file_info::modified},
    {"archived", &file_info::archived},
};

}  // namespace qr::bundle
