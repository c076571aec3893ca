#include "devices/scsi/ini_file.h"

#include <strings.h>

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

bool same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

int IniFile::load(const std::string& path) {
  clear();
  FILE* file = unc_fopen(unistr(path.c_str()), unistr("rt"));
  if (!file) return 0;
  std::string line, section;
  bool in_section = false;
  while (next_line(file, line)) {
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = trimmed(line, " []");
      in_section = true;
      continue;
    }
    const size_t eq = line.find('=');
    if (!in_section || eq == std::string::npos) continue;
    const std::string key = trimmed(line.substr(0, eq), " \t");
    std::string value = trimmed(line.substr(eq + 1), " \t");
    std::string more;
    while (!value.empty() && value.back() == '\\') {
      value.pop_back();
      if (!next_line(file, more)) break;
      value += more;
    }
    if (!value.empty()) set(section, key, value);
  }
  std::fclose(file);
  return 1;
}

const char* IniFile::get(const std::string& section, const std::string& key) const {
  for (const auto& s : sections_) {
    if (!same(s.name, section)) continue;
    for (const auto& k : s.keys)
      if (same(k.name, key)) return k.values.empty() ? nullptr : k.values.front().c_str();
    return nullptr;
  }
  return nullptr;
}

int IniFile::set(const std::string& section, const std::string& key, const std::string& value) {
  section_entry* s = nullptr;
  for (auto& candidate : sections_)
    if (same(candidate.name, section)) s = &candidate;
  if (!s) s = &sections_.emplace_back(section_entry{section, {}});
  key_entry* k = nullptr;
  for (auto& candidate : s->keys)
    if (same(candidate.name, key)) k = &candidate;
  if (!k) k = &s->keys.emplace_back(key_entry{key, {}});
  k->values.push_back(value);
  return 1;
}

}  // namespace qr
