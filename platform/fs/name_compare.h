#pragma once
// Comparing Windows names ignoring case, as wildcard matching, share names and the order of
// directory listings do. Case is folded for ASCII and Latin-1 letters only: Linux names stay
// case-sensitive, so folding never decides which file a path names.

#include <string_view>

namespace qr::fs {

inline char16_t fold_case(char16_t u) {
  if (u >= 'a' && u <= 'z') return char16_t(u - 32);
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return char16_t(u - 32);
  return u;
}

// <0, 0 or >0; names equal but for case compare 0.
int compare_ignoring_case(std::u16string_view a, std::u16string_view b);

}  // namespace qr::fs
