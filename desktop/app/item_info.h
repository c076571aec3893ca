#pragma once
// Small shared pieces of the desktop's views: an item record kept in object lists (the
// documents-folder prefixes, the wizard's lists), and a path test.

#include <array>
#include <string>
#include <string_view>

namespace qr::desktop {

struct CItemInfo {
  std::string text;
  int value = 0;
  std::array<int, 4> values{};

  explicit CItemInfo(std::string t) : text(std::move(t)) {}
  CItemInfo(std::string t, int v) : text(std::move(t)), value(v) {}
  CItemInfo(std::string t, int a, int b, int c, int d) : text(std::move(t)), values{a, b, c, d} {}
};

// 1 when the path begins with a backslash, else 0.
inline int HasLeadingBackslash(std::string_view path) {
  return !path.empty() && path.front() == '\\' ? 1 : 0;
}

}  // namespace qr::desktop
