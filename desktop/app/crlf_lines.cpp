/*
 * Cuts text at each LF, dropping one CR before it, and joins lines with CR LF; joined lines split
 * back into the same list unless one holds an LF.
 */
#include "desktop/app/crlf_lines.h"

namespace qr::desktop {

std::vector<std::string> split_text_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    // Needed to end the loop: npos + 1 wraps to 0, and nothing would be removed.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string join_text_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\r\n");
  return text;
}

}  // namespace qr::desktop
