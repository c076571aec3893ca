#pragma once
// One row of a tree table as the library works on it in memory: the numbers of every column
// (0 for a column the table lacks), without the texts, which are read on demand.

#include <cstdint>
#include <type_traits>

namespace qr::selection {

struct tree_row {
  uint32_t recno = 0;  // 0: no row
  int32_t file_id = 0;
  int32_t parent_id = 0;
  int32_t file_ind = 0;  // 0 folder, 1 file
  int32_t state = 0;
  int32_t change = 0;
  int32_t dirbkp = 0;
  int32_t incl = 0;
  int32_t excl = 0;
  int32_t apply = 0;
  int32_t find_item = 0;
  int32_t file_type = 0;
  int32_t dr = 0;
  uint32_t tree_item = 0;   // the desktop program's tree handles are 32-bit ids
  uint32_t alias_item = 0;
  int32_t list_item = -1;
  int64_t bytes = 0;
  int64_t files = 0;
  int64_t subitems = 0;
  int64_t seq_no = 0;
  int64_t offset = 0;
  bool deleted = false;  // marked deleted, not yet packed away

  bool folder() const { return file_ind == 0; }
};

// Handles and list indexes keep the widths of the desktop program's records.
static_assert(std::is_same_v<decltype(tree_row::tree_item), uint32_t>);
static_assert(std::is_same_v<decltype(tree_row::list_item), int32_t>);
static_assert(std::is_trivially_copyable_v<tree_row>);

}  // namespace qr::selection
