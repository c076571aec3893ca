/*
 * Translates the user's filter options into the engine's job parameters and lets the engine's own
 * exclusion check decide on each path. The parameters are built once in the constructor, so later
 * changes to the options need a new filter object.
 */
#include "desktop/app/file_filters.h"

#include "engine/item/file_filters.h"
#include "engine/script/job_params.h"
#include "platform/fs/file_status.h"

namespace qr::desktop {

std::string entry_pattern(const std::string& entry) {
  // Cuts at the last underscore, so earlier ones stay in the pattern: "my_file*_x" gives
  // "my_file*".
  const size_t underscore = entry.rfind('_');
  return underscore == std::string::npos ? std::string() : entry.substr(0, underscore);
}

file_filter::file_filter(const OptionsRecord& options, const filter_lists& lists)
    : params_(std::make_unique<engine::job_params>()) {
  engine::job_params& p = *params_;
  p.skip_hidden = options.Excl_Hidden != 0;
  p.skip_system = options.Excl_System != 0;
  p.skip_readonly = options.Excl_Readonly != 0;
  if (options.Excl_Defa_Filter) p.default_exclusions = lists.exclude;
  for (const std::string& entry : options.Excl_Exts)
    p.default_exclusions.push_back(entry_pattern(entry));
  if (options.Incl_Defa_Filter) p.include_patterns = lists.include;
}

file_filter::~file_filter() = default;

bool file_filter::passes(std::u16string_view path, uint32_t attributes) const {
  return !engine::file_excluded(*params_, unistr(path), attributes);
}

bool file_filter::PassesFileFilters(std::u16string_view path) const {
  fs::file_status status;
  // A path whose status cannot be read does not pass.
  if (fs::get_file_status(path, status) != fs::ok) return false;
  return passes(path, status.attributes);
}

int MatchFilterPattern(std::string_view pattern, std::u16string_view path) {
  engine::job_params p;
  // With one pattern and attributes of 0, the pattern alone decides the answer.
  p.default_exclusions.emplace_back(pattern);
  return engine::file_excluded(p, unistr(path), 0) ? 1 : 0;
}

}  // namespace qr::desktop
