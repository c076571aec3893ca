#pragma once
// Recording the items of a backup set into the job's file index while the engine writes the
// set: one BKPFILES.DBF row and one FileVersions.dbf row per item, linked under the item's
// parent folder, which must be recorded first (folders before their contents, drives and
// share roots first, the system-state root before its objects). Works on the engine's tables
// of FileIndexTables, within its recording hold.
//
// The FileVersions.dbf row is appended on a thread of its own while the caller goes on
// (version_writer.h). A failure of that row is therefore reported by the call that finds it:
// the same call when its hold ends there (and always for a system-state object, whose every
// step is reported), else the next recording call, which ends the hold first and returns the
// failure in place of its own result (its item is recorded all the same), or else the close of
// the tables, as a catalogue warning (catalog_warning.h).

#include <cstdint>
#include <string_view>

#include "catalog/file_index_tables.h"

namespace qr::catalog {

// Item family codes (FILE_TYPE).
namespace family {
inline constexpr int file_system = 0;        // drive or share root, folder, file
inline constexpr int system_state_size = 1;  // counted apart; treated like 0 for share roots
inline constexpr int system_state = 4;       // the "System State" root and its objects
inline constexpr int other_root = 5;         // a second root family handled like 4
inline constexpr int program_database = 6;
}  // namespace family

// What the engine reports of an item.
struct item_report {
  std::string_view name;    // as shown
  std::string_view path;    // full path
  std::string_view rec_id;  // the job's key
  int seq = 0;              // sequence number of the medium that holds the data
  uint32_t offset = 0;      // where the data lies on that medium
  int attrib = 0;
  int icon = 0;
  int file_type = family::file_system;
};

// A file or plug-in object; `size_time` is the index line's size fragment (size_time.h).
// code::recorded_under_folder (a file of family 0), code::recorded_alone (a system-state
// object, or an item of another family, which has no parent), code::no_parent (nothing
// written), code::bad_job_key, code::query_not_made (the engine's tables are not open), or
// the code of the table step that failed.
int record_file(FileIndexTables& tables, const item_report& item, std::string_view size_time);

// A drive, share root, folder or plug-in root; `time_text` is its time as decimal text.
// code::recorded_alone when the path is recorded already (nothing written) or a root of
// family 4 or 5 was recorded, code::recorded_under_folder for a folder, code::no_parent,
// code::bad_job_key, code::query_not_made, or the code of the table step that failed.
int record_folder(FileIndexTables& tables, const item_report& item, std::string_view time_text,
                  int nonselect);

}  // namespace qr::catalog
