/*
 * Turns database locations into text lines and back, and checks paths that may become restore
 * targets. The reader passes each path through safe_drive_path, and one bad line rejects the whole
 * text.
 */
#include "plugins/sysstate/database_locations.h"

#include <cctype>

namespace qr::sysstate {

std::string locations_text(const std::vector<database_location>& locations) {
  std::string text;
  for (const database_location& l : locations) {
    const char type = l.type == location_log_folder          ? 'L'
                      : l.type == location_checkpoint_folder ? 'C'
                                                             : char(l.type);
    text += type + l.path + "\r\n";
  }
  return text;
}

std::optional<std::vector<database_location>> read_locations(const std::string& text) {
  std::vector<database_location> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // An empty text gives an empty list, but a blank line or a type without a path fails here. 'L'
    // and 'C' stay as letters and are not turned back into 0x82 and 0x83.
    if (line.size() < 2 || !safe_drive_path(line.substr(1))) return std::nullopt;
    out.push_back({uint8_t(line[0]), line.substr(1)});
  }
  return out;
}

bool safe_drive_path(const std::string& path) {
  if (path.size() < 3 || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' ||
      path[2] != '\\')
    return false;
  size_t part = 3;
  // i runs one past the end so that the last part is checked too: in "C:\a\.." the part from 5 to
  // 7 is "..", while "C:\a..b" passes.
  for (size_t i = 3; i <= path.size(); ++i) {
    if (i < path.size() && static_cast<unsigned char>(path[i]) < 0x20) return false;
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      if (path.compare(part, i - part, "..") == 0 && i - part == 2) return false;
      part = i + 1;
    }
  }
  return true;
}

}  // namespace qr::sysstate
