#pragma once
// What SaveJob gathers from the selection for the script and the selection list: the
// inclusion and exclusion paths (each path once, compared exactly: two paths that differ
// only in letter case are two files) and one selection line per path.

#include <string>
#include <string_view>
#include <vector>

namespace qr::desktop {

struct job_selection {
  std::vector<std::string> inclusions;
  std::vector<std::string> exclusions;
  std::vector<std::string> lines;  // the selection list's lines

  // Adds an inclusion unless the same path is there already.
  void include(const std::string& path);
};

// One selection line: "Include\" or "Exclude\", "Folder\" or "File\", the ancestors' texts
// (the root's first) each followed by "\", then the name part.
std::string selection_line(bool exclude, bool folder, const std::vector<std::string>& ancestors,
                           std::string_view name);

// A selection line taken apart for the replay: the kind ("file" or not, compared without
// case) and the tree path's tokens.
struct selection_line_parts {
  bool file = false;
  std::vector<std::string> tokens;
};
// False for a line that is not "Include\..." or "Exclude\..." with a kind and a path.
bool split_selection_line(std::string_view line, selection_line_parts& parts);

}  // namespace qr::desktop
