/*
 * Compares, splits and hashes paths for the lookups by path. Only a to z are raised, so other
 * UTF-8 letters must match byte for byte. The views that parent_of, leaf_of and prefixes_of return
 * point into the caller's text and last no longer than it.
 */
#include "selection/path_rules.h"

#include "catalog/qrcatalog.h"

namespace qr::selection {
namespace {

char fold(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

uint32_t path_hash(std::string_view path) {
  // The catalogue folds the case itself; the text must end at its length.
  return PathHash(std::string(path).c_str());
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && starts_ignoring_case(a, b);
}

bool starts_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() < b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

std::string_view parent_of(std::string_view path) {
  const size_t at = path.rfind('\\');
  return at == std::string_view::npos ? std::string_view() : path.substr(0, at);
}

std::string_view leaf_of(std::string_view path) {
  const size_t at = path.rfind('\\');
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

bool is_network(std::string_view path) { return !path.empty() && path.front() == '\\'; }

std::vector<std::string_view> prefixes_of(std::string_view path) {
  std::vector<std::string_view> out;
  // The search resumes after the backslash just used. One at position 0 is passed over, since the
  // prefix before it would be empty.
  for (size_t at = path.find('\\'); at != std::string_view::npos; at = path.find('\\', at + 1))
    if (at > 0) out.push_back(path.substr(0, at));
  return out;
}

}  // namespace qr::selection
