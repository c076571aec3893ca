#pragma once
// The entries of an image: every file and folder is a CIsoEntry; folders are CIsoDirectory,
// files CIsoFile. They hold names, keys and addresses only, never file data.
//
// A key is the destination path: "\" for the root, otherwise "\" and the components joined
// with "\", compared byte-wise. ISO names are upper case without the ";1" version; Joliet
// names keep the case and are UTF-16.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "disc/file_entry_source.h"

namespace qr::disc {

class CIsoDirectory;

// The two hierarchies of an image: ISO 9660 names and the Joliet names beside them.
enum class hierarchy { iso, joliet };

class CIsoEntry {
 public:
  virtual ~CIsoEntry() = default;

  std::string iso_name;
  std::u16string joliet_name;
  std::string own_name;  // the name's Linux bytes, as Rock Ridge records it
  std::string source_path;  // "\" for the root, empty for an imported file
  std::string key;
  std::string previous_key;  // only while a rename is reported
  CIsoDirectory* parent = nullptr;
  bool is_directory = false;
  int64_t time = 0;  // seconds since 1970
  uint32_t iso_record_length = 0;
  uint32_t joliet_record_length = 0;
  uint8_t file_flags = 0;

  uint32_t record_length(hierarchy h) const {
    return h == hierarchy::iso ? iso_record_length : joliet_record_length;
  }
};

// The names the children of one folder hold in one hierarchy, so that a new name is checked
// without a walk over every sibling. A name is counted (it stays taken while any child holds
// it). For each plain name it also remembers the suffix number last given: every number below
// it was taken then, and stays taken until some name is let go, which forgets all of them.
template <class Text>
class taken_names {
 public:
  bool has(const Text& name) const { return counts_.count(name) != 0; }
  void take(const Text& name) { ++counts_[name]; }
  void release(const Text& name) {
    const auto it = counts_.find(name);
    if (it == counts_.end()) return;
    if (--it->second == 0) counts_.erase(it);
    next_suffix_.clear();
  }
  int next_suffix(const Text& plain) const {
    const auto it = next_suffix_.find(plain);
    return it == next_suffix_.end() ? 0 : it->second;
  }
  void set_next_suffix(const Text& plain, int counter) { next_suffix_[plain] = counter; }

 private:
  std::unordered_map<Text, uint32_t> counts_;
  std::unordered_map<Text, int> next_suffix_;
};

// Where a directory lies in one hierarchy.
struct directory_place {
  uint32_t extent = 0;
  uint32_t blocks = 0;
  uint32_t path_record_length = 0;
  uint16_t path_number = 0;
  uint32_t continuation_blocks = 0;  // behind the records: their Rock Ridge continuation areas
};

class CIsoDirectory : public CIsoEntry {
 public:
  std::vector<CIsoEntry*> children;  // insertion order; not owned
  taken_names<std::string> iso_names;
  taken_names<std::u16string> joliet_names;
  directory_place iso;
  directory_place joliet;
  int level = 0;
  bool is_root = false;

  directory_place& place(hierarchy h) { return h == hierarchy::iso ? iso : joliet; }
  const directory_place& place(hierarchy h) const { return h == hierarchy::iso ? iso : joliet; }
  // Adds a named child (its names become taken), and takes a child out (its names are free).
  void adopt(CIsoEntry& child);
  void release(CIsoEntry& child);
  // Frees a child's names while it takes new ones (a rename).
  void release_names(const CIsoEntry& child);
  void take_names(const CIsoEntry& child);
  // The children in the order of a hierarchy: ISO names or Joliet names compared unit by unit.
  std::vector<CIsoEntry*> sorted_children(hierarchy h) const;
  std::vector<CIsoDirectory*> sorted_subdirectories(hierarchy h) const;
  uint32_t subdirectory_count() const;
};

class CIsoFile : public CIsoEntry {
 public:
  CFileEntrySource source;
  uint32_t extent = 0;
  uint32_t size = 0;
  uint32_t blocks = 0;  // size in blocks, 1 for an empty file
  std::string extension;  // with its leading dot
  bool imported = false;  // data lies in an earlier session
};

}  // namespace qr::disc
