// The file filters of a job script's `filterlist` element.

#include <cstdio>
#include <string>

#include "engine/script/script_sections.h"
#include "engine/script/script_values.h"
#include "foundation/job_log.h"
#include "foundation/path_names.h"
#include "foundation/text_lines.h"
#include "foundation/unc_files.h"

namespace qr::engine {

namespace {

inline constexpr const char* default_exclusion_file = "~x/defafilt.txt";
inline constexpr const char* default_inclusion_file = "~x/incllist.txt";
// A line longer than this arrives as several patterns.
inline constexpr int pattern_line_units = 512;
inline constexpr size_t filter_type_letters = 6;

// Appends every line of the file, empty ones included, without its line end. False when the
// file cannot be opened.
bool read_pattern_file(const unistr& path, text_list& patterns) {
  FILE* file = unc_fopen(path, "r");
  if (!file) return false;
  char16_t line[pattern_line_units];
  while (read_text_line(line, pattern_line_units, file)) {
    std::u16string_view text(line);
    if (text.ends_with(u'\n')) text.remove_suffix(1);
    patterns.push_back(unistr(text).str());
  }
  close_text_file(file);
  return true;
}

void read_pattern_file_or_report(const char* path, const char* message, text_list& patterns) {
  if (!read_pattern_file(path, patterns)) {
    log_level_format1(log_level_error, message, expand_path(path));
  }
}

}  // namespace

void read_filter_list(xml_node& filterlist, job_params& params) {
  const std::string type = attribute_bytes(filterlist, "fil_type").substr(0, filter_type_letters);
  if (type.find('H') != std::string::npos) params.skip_hidden = true;
  if (type.find('R') != std::string::npos) params.skip_readonly = true;
  if (type.find('S') != std::string::npos) params.skip_system = true;

  const std::string defaults = attribute_bytes(filterlist, "fil_defa");
  if (!defaults.empty()) params.fil_defa = decimal_int(defaults);
  if (params.fil_defa != 0) {
    read_pattern_file_or_report(default_exclusion_file,
                                "Cannot open default exclude list file: %s\n",
                                params.default_exclusions);
  }
  const std::string includes = attribute_bytes(filterlist, "incl_fil");
  if (!includes.empty()) params.incl_fil = decimal_int(includes);
  if (params.incl_fil != 0) {
    read_pattern_file_or_report(default_inclusion_file,
                                "Cannot open default include list file: %s\n",
                                params.include_patterns);
  }

  // Each pattern is ended by ";": text after the last one is not a pattern.
  std::string extensions = attribute_bytes(filterlist, "fil_exts");
  for (size_t end = extensions.find(';'); end != std::string::npos;
       end = extensions.find(';')) {
    params.default_exclusions.push_back(extensions.substr(0, end));
    extensions.erase(0, end + 1);
  }
}

}  // namespace qr::engine
