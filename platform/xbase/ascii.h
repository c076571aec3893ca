#pragma once
// ASCII-only case folding. Column names, aliases, keywords and UPPER() fold the letters a to z
// and leave every other byte alone, so that UTF-8 text passes through unchanged.

#include <string>
#include <string_view>

namespace qr::xbase {

inline char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

inline std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

inline bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

}  // namespace qr::xbase
