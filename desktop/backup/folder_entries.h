#pragma once
// What the file list beside the tree shows of a folder: its files and folders, by name, with
// their size and modification time. Symbolic links are left out, as in the tree.

#include <cstdint>
#include <string>
#include <vector>

namespace qr::desktop {

struct folder_entry {
  std::string name;
  std::string path;  // Windows path ("C:\data\a.txt")
  bool folder = false;
  uint64_t size = 0;     // 0 for folders
  uint64_t written = 0;  // Windows file time of the last write
  bool drive = false;    // a drive root of the drive map, as My Computer lists it
  uint32_t drive_kind = 0;  // its kind (fs::drive_kind)
};

// The entries of a folder (Windows path), folders first, each group in exact name order; none
// when the folder cannot be listed.
std::vector<folder_entry> folder_entries_of(const std::string& folder);

}  // namespace qr::desktop
