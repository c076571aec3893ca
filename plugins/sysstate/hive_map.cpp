/*
 * Writes the hive map's text and reads it back strictly, working on strings alone without touching
 * a file or the registry. The number in the map's file name ties the parts together: the key line
 * and the replaced-hive line must both repeat it. Reading stops at the first mismatch with its
 * reason, so a returned map has passed every check.
 */
#include "plugins/sysstate/hive_map.h"

#include <strings.h>

#include <cstdio>
#include <vector>

namespace qr::sysstate {
namespace {

constexpr size_t key_name_limit = 255;

// The padding is a minimum and cuts nothing: 3 gives "00003" and 123456 stays whole. Ten digits
// are the most a 32-bit number needs, which fits the buffer.
std::string numbered(const char* stem, unsigned number) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%05u", stem, number);
  return text;
}

// The digits behind `stem` in `name` ("QOR00003" gives "00003"); empty when the name is not the
// stem and five to ten digits.
std::string number_of(const std::string& name, const char* stem) {
  const std::string prefix(stem);
  // For "QOR" this admits names of 8 to 13 characters, matching what numbered() produces. The stem
  // must match in case.
  if (name.size() < prefix.size() + 5 || name.size() > prefix.size() + 10 ||
      name.compare(0, prefix.size(), prefix) != 0)
    return {};
  const std::string digits = name.substr(prefix.size());
  return digits.find_first_not_of("0123456789") == std::string::npos ? digits : std::string();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final line end adds no empty line, so the backup's text gives exactly three. A blank line in
  // between does count.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// One key below a root: not empty, no separator, no control character, not a dot name.
bool single_key_name(const std::string& name) {
  if (name.empty() || name.size() > key_name_limit || name == "." || name == "..") return false;
  // Unsigned, since a byte above 0x7F could be negative as a plain char and be refused as a
  // control character.
  for (unsigned char c : name)
    if (c < 0x20 || c == '\\' || c == '/') return false;
  return true;
}

}  // namespace

std::string hive_work_name(unsigned number) { return numbered("QOR", number); }
std::string hive_old_name(unsigned number) { return numbered("BAK", number); }

std::string hive_map_text(const std::string& root, const std::string& subkey, unsigned number) {
  return "[" + root + "]\r\n" + subkey + "=" + hive_work_name(number) + "\r\n" +
         hive_old_name(number) + "\r\n";
}

std::optional<hive_map> read_hive_map(const std::string& map_name, const std::string& text,
                                      std::string& reason) {
  // The first dot splits the name, so "QOR00003.MAP.MAP" is refused. The extension may be in any
  // case, unlike the stem.
  const size_t dot = map_name.find('.');
  if (dot == std::string::npos || strcasecmp(map_name.c_str() + dot, ".MAP") != 0) {
    reason = "not a hive map name";
    return std::nullopt;
  }
  hive_map map;
  map.work_name = map_name.substr(0, dot);
  const std::string number = number_of(map.work_name, "QOR");
  if (number.empty()) {
    reason = "not a hive map name";
    return std::nullopt;
  }
  const std::vector<std::string> lines = lines_of(text);
  if (lines.size() != 3) {
    reason = "not three lines";
    return std::nullopt;
  }
  const std::string& first = lines[0];
  // The size test comes first because front() and back() need a character. "[]" passes here and is
  // refused as an unknown root.
  if (first.size() < 2 || first.front() != '[' || first.back() != ']') {
    reason = "no root";
    return std::nullopt;
  }
  map.root = first.substr(1, first.size() - 2);
  bool known = false;
  for (const char* root : hive_roots) known = known || map.root == root;
  if (!known) {
    reason = "an unknown root";
    return std::nullopt;
  }
  // Searched from the end because a key name may itself contain "=": "a=b=QOR00003" gives the key
  // "a=b".
  const size_t equals = lines[1].rfind('=');
  if (equals == std::string::npos || lines[1].substr(equals + 1) != map.work_name) {
    reason = "a key line that does not name its own work file";
    return std::nullopt;
  }
  map.subkey = lines[1].substr(0, equals);
  if (!single_key_name(map.subkey)) {
    reason = "not a single key name";
    return std::nullopt;
  }
  // Compared as text, padding included: QOR00003 accepts BAK00003 but not BAK3.
  if (lines[2] != "BAK" + number) {
    reason = "a replaced-hive name other than its own";
    return std::nullopt;
  }
  map.old_name = lines[2];
  return map;
}

}  // namespace qr::sysstate
