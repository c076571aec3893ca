#include "engine/scan/pattern_list.h"

namespace qr::engine {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

int wildcard_match(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  // Where to go back to after a mismatch: just past the last star, and the name position
  // that star would cover one character further.
  size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      resume = n + 1;
      if (p == pattern.size()) return 1;
    } else if (p < pattern.size() && (pattern[p] == '?' || upper(pattern[p]) == upper(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star;
      n = resume++;
    } else {
      return 0;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size() ? 1 : 0;
}

int pattern_list_match(std::string_view name, std::string_view list) {
  if (list.empty()) return 0;
  for (size_t start = 0;;) {
    const size_t end = list.find(';', start);
    if (wildcard_match(list.substr(start, end - start), name) == 1) return 1;
    if (end == std::string_view::npos) return 0;
    start = end + 1;
  }
}

}  // namespace qr::engine
