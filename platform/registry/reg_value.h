#pragma once
// A typed registry value: its type number and its bytes, as the Windows registry kept them.
// String values are UTF-16LE with a terminating NUL unit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qr::reg {

enum value_type : uint32_t {
  type_none = 0,
  type_sz = 1,
  type_expand_sz = 2,
  type_binary = 3,
  type_dword = 4,
  type_multi_sz = 7,
  type_qword = 11,
};

struct value {
  uint32_t type = type_none;
  std::vector<uint8_t> data;

  static value text(std::u16string_view text, uint32_t type = type_sz);
  static value dword(uint32_t number);
  static value binary(const void* bytes, size_t size);

  // The text of a string value, up to its first NUL; false for other types.
  bool as_text(std::u16string& out) const;
  // The number of a four-byte value; false for other types or sizes.
  bool as_dword(uint32_t& out) const;

  bool operator==(const value& other) const = default;
};

}  // namespace qr::reg
