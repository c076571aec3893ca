#include "plugins/sysstate/item_scheme.h"

namespace qr::plugins {
namespace {

constexpr std::string_view separator = "://";

// Where the part after a leading dollar-delimited name starts; npos when the name is not
// closed.
size_t after_name(std::string_view text) {
  if (text.empty() || text[0] != '$') return 0;
  const size_t close = text.find('$', 1);
  return close == std::string_view::npos ? std::string_view::npos : close + 1;
}

}  // namespace

std::string item_scheme(std::string_view path) {
  const size_t start = after_name(path);
  if (start == std::string_view::npos) return {};
  const size_t colon = path.find(':', start);
  if (colon == std::string_view::npos || path.substr(colon, separator.size()) != separator)
    return {};
  return std::string(path.substr(start, colon + separator.size() - start));
}

std::string tag_scheme(std::string_view tag) {
  if (tag.empty() || tag[0] != '$') return std::string(tag);
  return item_scheme(tag);
}

bool is_own_item(std::string_view tag, std::string_view path) {
  const std::string scheme = item_scheme(path);
  // An empty scheme never matches, not even an empty tag.
  return !scheme.empty() && scheme == tag_scheme(tag);
}

std::string_view item_location(std::string_view path) {
  const size_t start = after_name(path);
  if (start == std::string_view::npos) return {};
  const size_t sep = path.find(separator, start);
  return sep == std::string_view::npos ? std::string_view() : path.substr(sep + separator.size());
}

}  // namespace qr::plugins
