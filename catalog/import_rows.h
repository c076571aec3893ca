#pragma once
// Which job rows stand for imported sets. An import is recorded with ACTIVITY 2. Catalogues
// written before imports were so recorded hold their rows with ACTIVITY 0, as a backup's: such
// a row is told by its SCRIPT_PTH, which names the set the import read (a ".qk7" file, or a
// "tape://" set) where a backup's names its job script (or is blank).

#include <strings.h>

#include <cstdint>
#include <string_view>

namespace qr::catalog {

inline constexpr int32_t activity_backup = 0;
inline constexpr int32_t activity_import = 2;

inline bool names_a_set(std::string_view script_path) {
  while (!script_path.empty() && script_path.back() == ' ') script_path.remove_suffix(1);
  constexpr std::string_view set_end = ".qk7", tape = "tape://";
  const auto starts = [&](std::string_view head, size_t at) {
    return script_path.size() >= at + head.size() &&
           ::strncasecmp(script_path.data() + at, head.data(), head.size()) == 0;
  };
  return starts(tape, 0) ||
         (script_path.size() >= set_end.size() && starts(set_end, script_path.size() - set_end.size()));
}

// Whether a row with this ACTIVITY and SCRIPT_PTH (blank-padded or not) is an imported set.
inline bool is_import_row(int32_t activity, std::string_view script_path) {
  return activity == activity_import || (activity == activity_backup && names_a_set(script_path));
}

}  // namespace qr::catalog
