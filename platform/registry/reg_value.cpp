#include "platform/registry/reg_value.h"

namespace qr::reg {

value value::text(std::u16string_view text, uint32_t type) {
  value v;
  v.type = type;
  v.data.reserve((text.size() + 1) * 2);
  for (char16_t unit : text) {
    v.data.push_back(uint8_t(unit & 0xFF));
    v.data.push_back(uint8_t(unit >> 8));
  }
  v.data.push_back(0);
  v.data.push_back(0);
  return v;
}

value value::dword(uint32_t number) {
  value v;
  v.type = type_dword;
  for (int shift = 0; shift < 32; shift += 8) v.data.push_back(uint8_t(number >> shift));
  return v;
}

value value::binary(const void* bytes, size_t size) {
  value v;
  v.type = type_binary;
  const auto* p = static_cast<const uint8_t*>(bytes);
  v.data.assign(p, p + size);
  return v;
}

bool value::as_text(std::u16string& out) const {
  out.clear();
  if (type != type_sz && type != type_expand_sz) return false;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    const auto unit = char16_t(data[i] | (data[i + 1] << 8));
    if (unit == 0) break;
    out.push_back(unit);
  }
  return true;
}

bool value::as_dword(uint32_t& out) const {
  if (type != type_dword || data.size() != 4) return false;
  out = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
        uint32_t(data[3]) << 24;
  return true;
}

}  // namespace qr::reg
