#pragma once
// The number in a field that takes only whole numbers: digits alone, at most nine of them,
// so the value always fits an int. A sign, a blank or any other character is no number.

#include <string>

namespace qr::desktop::options {

inline bool decimal_text(const std::string& text, int& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace qr::desktop::options
