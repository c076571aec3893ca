#include "engine/bundle/transport_record.h"

#include <string_view>

namespace qr::bundle {

namespace {

// The length of a path's leading dollar-delimited name and scheme. Only ASCII letters and
// digits count in a scheme, so a path reads alike in UTF-8 and in UTF-16.
template <typename Char>
size_t tag_length(std::basic_string_view<Char> path) {
  size_t at = 0;
  if (!path.empty() && path[0] == Char('$')) {
    const size_t close = path.find(Char('$'), 1);
    if (close != path.npos) at = close + 1;
  }
  // A scheme is a run of letters, digits, '+', '-' or '.' before "://".
  auto in_scheme = [](Char c) {
    return (c >= Char('a') && c <= Char('z')) || (c >= Char('A') && c <= Char('Z')) ||
           (c >= Char('0') && c <= Char('9')) || c == Char('+') || c == Char('-') || c == Char('.');
  };
  size_t p = at;
  while (p < path.size() && in_scheme(path[p])) ++p;
  const Char separator[] = {Char(':'), Char('/'), Char('/')};
  if (p != at && path.substr(p).starts_with(std::basic_string_view<Char>(separator, 3))) at = p + 3;
  return at;
}

}  // namespace

const char* item_path_without_tag(const char* path) {
  if (path == nullptr) return "";
  return path + tag_length(std::string_view(path));
}

std::u16string_view item_path_without_tag(std::u16string_view path) {
  return path.substr(tag_length(path));
}

}  // namespace qr::bundle
