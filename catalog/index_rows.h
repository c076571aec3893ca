#pragma once
// Reading a set's file index by identifier: the FileVersions.dbf rows of an item or of a
// folder's children (through the tags V_FILEID and V_PRVFID, so that a walk reads only the
// rows it visits), and the BKPFILES.DBF row of an identifier (tag FILE_TAG). Only live rows
// are read. Nothing here writes.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_table.h"

namespace qr::catalog {

// One FileVersions.dbf row.
struct version_entry {
  uint32_t file_id = 0;
  uint32_t parent = 0;
  int file_type = 0;
  int file_ind = 0;
  int nonselect = 0;
  int attrib = 0;
  int icon = 0;
  int seq = 0;
  uint32_t offset = 0;
  uint32_t time = 0;
  uint64_t size = 0;
  uint32_t recno = 0;
  std::string rec_id;
};

// The current row.
version_entry read_version(const catalog_table& versions);

// The live rows whose PRV_FILEID is `parent` and, unless `key` is empty, whose REC_ID is `key`,
// in tag order (identifier order of their parents, then record order). False when the tag
// cannot be read.
bool children_of(catalog_table& versions, uint32_t parent, std::string_view key,
                 std::vector<version_entry>& out);

// The first live row (in record order) with FILE_ID `id` and, unless `key` is empty, REC_ID
// `key`, accepted by `wanted` when given. False when there is none.
bool version_of(catalog_table& versions, uint32_t id, std::string_view key, version_entry& out,
                const std::function<bool(const version_entry&)>& wanted = {});

// Puts `files` (a BKPFILES.DBF) on the live row with FILE_ID `id`: false when there is none.
bool go_to_files_row(catalog_table& files, uint32_t id);

}  // namespace qr::catalog
