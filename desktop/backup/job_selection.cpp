/*
 * Builds selection lines and takes them apart again; the text is joined and split at backslashes.
 */
#include "desktop/backup/job_selection.h"

#include <strings.h>

#include <algorithm>

namespace qr::desktop {

void job_selection::include(const std::string& path) {
  if (std::find(inclusions.begin(), inclusions.end(), path) == inclusions.end())
    inclusions.push_back(path);
}

std::string selection_line(bool exclude, bool folder, const std::vector<std::string>& ancestors,
                           std::string_view name) {
  std::string line = exclude ? "Exclude\\" : "Include\\";
  line += folder ? "Folder\\" : "File\\";
  for (const std::string& text : ancestors) line += text + "\\";
  line += name;
  return line;
}

bool split_selection_line(std::string_view line, selection_line_parts& parts) {
  std::vector<std::string> tokens;
  size_t from = 0;
  while (from <= line.size()) {
    const size_t cut = std::min(line.find('\\', from), line.size());
    // Empty pieces are dropped: an ancestor "C:\" gives "Include\File\C:\\a.txt", which splits
    // into "Include", "File", "C:" and "a.txt".
    if (cut > from) tokens.emplace_back(line.substr(from, cut - from));
    from = cut + 1;
  }
  // On refusal `parts` is left untouched. The first word must match in case, and a kind other than
  // "file" counts as a folder.
  if (tokens.size() < 3 || (tokens[0] != "Include" && tokens[0] != "Exclude")) return false;
  parts.file = strcasecmp(tokens[1].c_str(), "file") == 0;
  parts.tokens.assign(tokens.begin() + 2, tokens.end());
  return true;
}

}  // namespace qr::desktop
