#pragma once
// The texts of the control records' fixed character fields: read up to the first zero (or the
// field's end), written cut to the field with a zero after them.

#include <cstring>
#include <string>

namespace qr::desktop::schedule {

template <size_t N>
std::string text_of(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

template <size_t N>
void put(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  text.copy(field, N - 1);
}

}  // namespace qr::desktop::schedule
