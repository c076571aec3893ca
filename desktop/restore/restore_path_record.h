#pragma once
// One path of a restore selection as the selection database hands it out: the path, the
// place of its item in the set (the medium's sequence number and the byte offset on it). The
// restore wizard keeps its chosen paths in these, and both restore writers write them as the
// script's nodes. The path is kept whole, however long.

#include <cstdint>
#include <string>
#include <vector>

namespace qr::desktop {

struct CRestorePathRecord {
  std::string path;
  int sequence = 0;
  uint32_t offset = 0;

  bool operator==(const CRestorePathRecord&) const = default;
};

// A restore selection: the totals the selection database counted and the paths, each list in
// the order the selection database gave them (ascending sequence, then offset).
struct restore_selection {
  uint64_t files = 0;
  uint64_t bytes = 0;
  std::vector<CRestorePathRecord> included;
  std::vector<CRestorePathRecord> excluded;
};

// The restore tree's selection of set `set_key` (eight hexadecimal digits), read from the
// selection database (GetRestoreTotals, then GetPathsForRestore to the end). The set's file
// index must be open for browsing; when a catalogue lookup fails the selection is empty.
restore_selection read_restore_selection(const std::string& set_key);

}  // namespace qr::desktop
