#pragma once
// What the driver's set holds, as the catalogue records it: a restore selects and counts the
// files the set holds, whatever has become of the source folder since the backup.
//
// The catalogue knows a set by the id its header names (the key of the backup that wrote
// it). A set the program folder's catalogue has no rows of is imported by the caller first,
// which records the set's index under the import's key.

#include <cstdint>
#include <string>

namespace qr::tools {

struct set_totals {
  uint64_t files = 0;
  uint64_t bytes = 0;
};

// The id in the header of the set at `set_path` (a path in drive terms); empty when the
// header cannot be read.
std::string set_id(const std::string& set_path);

enum class set_record {
  found,         // the set's index holds the folder: `out` counts what is below it
  unknown,       // the catalogue has no row of the set (or no file index of it)
  folder_absent  // the set is known and holds no folder of that name
};

// The key of the newest completed row the catalogue in `data_folder` holds of the set at
// `set_url` ("disk://E:\name.qk7"), as an import of it records it, recorded at `not_before`
// (a row date, "YYYYMMDDhhmmss") or later: a row older than the set file is another set's
// that was there before. Empty when there is none.
std::string imported_set_key(const std::string& data_folder, const std::string& set_url,
                             const std::string& not_before);

// The files the catalogue in `data_folder` records for job `key` below `folder` (in drive
// terms, "D:\name"), links included, and their bytes.
set_record recorded_totals(const std::string& data_folder, const std::string& key,
                           const std::string& folder, set_totals& out);

}  // namespace qr::tools
