#include "engine/item/file_filters.h"

#include <algorithm>

#include "platform/fs/file_attributes.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/wildcard.h"

namespace qr::engine {

namespace {

bool pattern_matches(const std::string& pattern, std::u16string_view path) {
  if (pattern.empty()) return false;
  const std::u16string wide = fs::from_utf8(pattern);
  if (wide.find(u'\\') != std::u16string::npos) return fs::wildcard_match(wide, path);
  const size_t slash = path.find_last_of(u"\\/");
  const std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  return fs::wildcard_match(wide, name);
}

bool any_matches(const text_list& patterns, std::u16string_view path) {
  for (const std::string& p : patterns)
    if (pattern_matches(p, path)) return true;
  return false;
}

// An empty line of a pattern file is no pattern: an inclusion file of empty lines only (the
// stock one holds one) asks for nothing, and every file passes it.
bool has_patterns(const text_list& patterns) {
  return std::any_of(patterns.begin(), patterns.end(), [](const std::string& p) { return !p.empty(); });
}

}  // namespace

bool file_excluded(const job_params& params, const unistr& path, uint32_t attributes) {
  if ((params.skip_hidden && (attributes & fs::attr_hidden)) ||
      (params.skip_system && (attributes & fs::attr_system)) ||
      (params.skip_readonly && (attributes & fs::attr_read_only)))
    return true;
  if (any_matches(params.default_exclusions, path.view())) return true;
  return has_patterns(params.include_patterns) && !any_matches(params.include_patterns, path.view());
}

}  // namespace qr::engine
