#pragma once
// Copying a text into a fixed field of a record: cut to the field, always terminated, the
// rest of the field zero; and reading one back.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace qr::dev {

template <size_t N>
void put_text(char (&field)[N], const std::string& text) {
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, N - n);
}

// The text of a fixed field: up to its first NUL, never past its end.
template <size_t N>
std::string field_text(const char (&field)[N]) {
  return std::string(field, std::find(field, field + N, '\0'));
}

}  // namespace qr::dev
