#pragma once
// IniFile: a plain INI file read into sections of keys, each key with one or more values.
// Used for the drive layer's parameter file. Its rules are its own, simpler than the
// foundation's INI reader: no quotes or escapes; whole-line comments start with ";"; a value
// ending in a backslash continues on the next line. Names keep the case first read; lookups
// ignore ASCII case. Reading and each lookup take time linear in the text they handle: names
// are found through indexes by their folded form.

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace qr {

class IniFile {
 public:
  IniFile() = default;

  // Reads the file at `path` (a Windows path, roots allowed; see unc_files.h),
  // dropping whatever was held: 1 when it was read, 0 when it cannot be opened.
  int load(const std::string& path);
  // Reads the rest of an open file, dropping whatever was held.
  void read(FILE* file);
  // The key's first value; null when the section, the key or a value is missing. Valid while
  // the object is not changed.
  const char* get(const std::string& section, const std::string& key) const;
  // Appends the value to the key, making the section and key as needed. Returns 1.
  int set(const std::string& section, const std::string& key, const std::string& value);
  bool is_empty() const { return sections_.empty(); }
  void clear() {
    sections_.clear();
    section_index_.clear();
  }

 private:
  struct key_entry {
    std::string name;
    std::vector<std::string> values;
  };
  struct section_entry {
    std::string name;
    std::vector<key_entry> keys;
    std::unordered_map<std::string, size_t> key_index;  // folded name -> position in keys
  };
  std::vector<section_entry> sections_;
  std::unordered_map<std::string, size_t> section_index_;  // folded name -> position
};

}  // namespace qr
