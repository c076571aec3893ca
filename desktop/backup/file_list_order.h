#pragma once
// The order of the file list's rows when a column header is clicked. Clicking the sorted
// column again flips the direction; another column sorts ascending. Folders stay together:
// first while ascending, last while descending, and among themselves they keep their order
// when the column says nothing of folders (the size column) and follow it otherwise. Files
// follow the column; rows that compare equal keep their order.

#include <cstddef>
#include <vector>

#include "desktop/backup/folder_entries.h"

namespace qr::desktop {

// The columns of the file list.
enum list_column : int { name_column = 0, size_column = 1, type_column = 2, modified_column = 3 };

// The list's sort column and direction (none until the first click).
struct list_order {
  int column = -1;
  int direction = -1;  // 1 ascending, 0 descending

  // A header click: the same column flips the direction, another sorts ascending.
  void clicked(int clicked_column);
};

// The new order of `entries` (indexes into it) for the order given.
std::vector<size_t> ordered_rows(const std::vector<folder_entry>& entries,
                                 const list_order& order);

}  // namespace qr::desktop
