/*
 * Parses INI text into sections and keys held in reading order, with hash indexes from folded
 * names to positions. load opens the file and hands it to read, which passes each complete
 * assignment to set; get goes through the same two indexes. They hold positions, not pointers, so
 * the vectors may grow, but an entry must not be removed or moved without rebuilding them.
 */
#include "devices/scsi/ini_file.h"

#include <cstdio>

#include "foundation/unc_files.h"

namespace qr {
namespace {

// Longest piece read as one line; a longer line is taken in pieces, each a line of its own.
constexpr int line_buffer = 1024;

std::string trimmed(const std::string& text, const char* blanks) {
  const size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string::npos) return std::string();
  return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

// The next line trimmed of blanks, tabs and line ends; false at the end of the file.
bool next_line(FILE* file, std::string& line) {
  char buffer[line_buffer];
  if (!std::fgets(buffer, sizeof buffer, file)) return false;
  line = trimmed(buffer, " \t\r\n");
  return true;
}

// The form names are compared in: ASCII capitals lowered.
std::string folded(const std::string& name) {
  std::string key = name;
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return key;
}

}  // namespace

int IniFile::load(const std::string& path) {
  clear();
  FILE* file = unc_fopen(unistr(path.c_str()), unistr("rt"));
  if (!file) return 0;
  read(file);
  std::fclose(file);
  return 1;
}

void IniFile::read(FILE* file) {
  clear();
  std::string line, section;
  bool in_section = false;
  while (next_line(file, line)) {
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      // "[ Regparm ]" gives "Regparm". The section is stored only once a key in it is set.
      section = trimmed(line, " []");
      in_section = true;
      continue;
    }
    const size_t eq = line.find('=');
    if (!in_section || eq == std::string::npos) continue;
    const std::string key = trimmed(line.substr(0, eq), " \t");
    std::string value = trimmed(line.substr(eq + 1), " \t");
    std::string more;
    // The next line is joined already trimmed and with nothing between: "ab\" and then "  cd" give
    // "abcd".
    while (!value.empty() && value.back() == '\\') {
      value.pop_back();
      if (!next_line(file, more)) break;
      value += more;
    }
    // A key with an empty value is not stored, so get returns null for it.
    if (!value.empty()) set(section, key, value);
  }
}

const char* IniFile::get(const std::string& section, const std::string& key) const {
  const auto s = section_index_.find(folded(section));
  if (s == section_index_.end()) return nullptr;
  const section_entry& entries = sections_[s->second];
  const auto k = entries.key_index.find(folded(key));
  if (k == entries.key_index.end()) return nullptr;
  const key_entry& entry = entries.keys[k->second];
  return entry.values.empty() ? nullptr : entry.values.front().c_str();
}

int IniFile::set(const std::string& section, const std::string& key, const std::string& value) {
  // The size before the push is the position the new entry will get, so a successful emplace must
  // be followed by the push_back.
  const auto [s, new_section] = section_index_.try_emplace(folded(section), sections_.size());
  if (new_section) sections_.push_back(section_entry{section, {}, {}});
  section_entry& entries = sections_[s->second];
  const auto [k, new_key] = entries.key_index.try_emplace(folded(key), entries.keys.size());
  if (new_key) entries.keys.push_back(key_entry{key, {}});
  entries.keys[k->second].values.push_back(value);
  return 1;
}

}  // namespace qr
