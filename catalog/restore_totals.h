#pragma once
// What a restore needs of a set's file index, and the totals the desktop program shows while
// it counts a selection: an item's place on the media and its attributes, the files and bytes
// under a folder or of one family, and the size of the program database on disk. Walks go over
// the parent identifiers in memory (nothing is marked in the tables, so an interrupted count
// leaves nothing behind); sizes are 64-bit throughout.

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/file_index_tables.h"

namespace qr::catalog {

struct restore_attributes {
  int file_ind = 0;
  uint32_t offset = 0;
  int seq = 0;
  uint64_t size = 0;
  uint32_t time = 0;
  int attrib = 0;
  int icon = 0;
};

// The attributes of `path` in job `key`: of family 0 with `file_system_only`, else of the
// other families. code::done, code::failed (not recorded, or not of that kind),
// code::query_not_made.
int restore_attributes_of(FileIndexTables& index, std::string_view path, std::string_view key,
                          bool file_system_only, restore_attributes& out);

// Where a plug-in item's data lies: the first live row of the path (compared whole, ignoring
// case), of any job. code::done; code::none (both outputs 0); code::failed.
int plugin_offset_of(FileIndexTables& index, std::string_view path, uint32_t& offset, int& seq);

struct count_totals {
  uint64_t files = 0;
  uint64_t bytes = 0;
};

// Files (family 0) below the folder `path`, each once. code::done, code::failed (not
// recorded), code::query_not_made.
int folder_totals(FileIndexTables& index, std::string_view path, std::string_view key,
                  count_totals& out);
// Files of job `key` of families other than 0, 4 and 5. code::done, code::query_not_made.
int plugin_totals(FileIndexTables& index, std::string_view key, count_totals& out);
// Items (folders too) of job `key` of family `family`, added to `out` and published in the
// running totals after each. code::done, code::failed.
int family_totals(FileIndexTables& index, std::string_view key, int family, count_totals& out);

// One step of the desktop program's count: the items of family `family` below `path`, added
// to the outputs and the running totals after each, until the cancel flag is set. code::done
// (also when cancelled: `done` is then set), code::none (the folder has no child of the family,
// or is not recorded), code::failed.
int count_statistics(FileIndexTables& index, std::string_view path, std::string_view key,
                     int family, int64_t& bytes, int64_t& files, bool& done);

// The size of the program database folder on disk: the catalogue and schedule tables and the
// job folders, not the selection tables of the desktop program, added to the outputs and the
// running totals.
void database_size(FileIndexTables& index, int64_t& bytes, int64_t& files);

// Starting a count from zero (outputs and running totals), or going on from the outputs.
void start_totals(FileIndexTables& index, int64_t& bytes, int64_t& files, bool from_zero);

}  // namespace qr::catalog
