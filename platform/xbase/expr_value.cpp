#include "platform/xbase/expr_value.h"

#include <algorithm>

namespace qr::xbase {

int compare_text(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const auto x = uint8_t(a[i]), y = uint8_t(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // The rest of the longer text against blanks.
  const std::string_view rest = a.size() > b.size() ? a.substr(common) : b.substr(common);
  const int sign = a.size() > b.size() ? 1 : -1;
  for (char c : rest) {
    const auto x = uint8_t(c);
    if (x != uint8_t(' ')) return x < uint8_t(' ') ? -sign : sign;
  }
  return 0;
}

}  // namespace qr::xbase
