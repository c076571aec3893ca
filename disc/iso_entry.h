#pragma once
// The entries of an image: every file and folder is a CIsoEntry; folders are CIsoDirectory,
// files CIsoFile. They hold names, keys and addresses only, never file data.
//
// A key is the destination path: "\" for the root, otherwise "\" and the components joined
// with "\", compared byte-wise. ISO names are upper case without the ";1" version; Joliet
// names keep the case and are UTF-16.

#include <cstdint>
#include <string>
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

// Where a directory lies in one hierarchy.
struct directory_place {
  uint32_t extent = 0;
  uint32_t blocks = 0;
  uint32_t path_record_length = 0;
  uint16_t path_number = 0;
};

class CIsoDirectory : public CIsoEntry {
 public:
  std::vector<CIsoEntry*> children;  // insertion order; not owned
  directory_place iso;
  directory_place joliet;
  int level = 0;
  bool is_root = false;

  directory_place& place(hierarchy h) { return h == hierarchy::iso ? iso : joliet; }
  const directory_place& place(hierarchy h) const { return h == hierarchy::iso ? iso : joliet; }
  // The children in the order of a hierarchy: ISO names or Joliet names compared unit by unit.
  std::vector<CIsoEntry*> sorted_children(hierarchy h) const;
  std::vector<CIsoDirectory*> sorted_subdirectories(hierarchy h) const;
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
