#pragma once
// Adding rows to a tree table. Every row is linked to its parent by PRV_FILEID; a row whose
// parent (or any further ancestor) is missing gets them added first as unchecked folder rows
// (checked below a checked folder), so that no item ever becomes a stray top-level row that
// unchecking its folder would never reach. Drive roots (C:), network-share roots (the
// top-level row whose path or name begins the path, at a backslash) and stand-alone rows are
// top-level.
//
// Runs under the library's lock (selection_state.h).

#include <cstdint>
#include <string_view>

#include "selection/tree_table.h"

namespace qr::selection {

// The arguments of AddFilesRecord.
struct insert_request {
  std::string_view path;
  bool folder = false;       // special items: a top-level root rather than an item below
  int init_ind = 0;          // INIT_IND of a folder, stand-alone or special row
  uint32_t tree_item = 0;    // 0: not in the tree
  int32_t list_item = -1;    // -1: not in the list; 0: a new list begins (clears the others)
  int wanted = 1;            // the check state wanted for a new row
  bool standalone = false;   // a new row is top-level without a parent search
  bool not_selectable = false;
  int file_type = 0;         // 4 and 5: special items
  bool mark_children = false;  // an existing row's children are to be looked up again
  bool only_child = false;     // a new row takes its parent's stored totals
};

// AddFilesRecord on `t`; `state_out` as that function describes.
int insert_row(tree_table& t, const insert_request& r, int& state_out);

// Adds every entry of a folder on disk (listed by its absolute path) as a row below it,
// checked or unchecked; rows already there stay as they are. An unreadable folder adds
// nothing.
void add_children_from_disk(tree_table& t, std::string_view folder, bool checked);

// How many entries (other than . and ..) a folder holds on disk; 0 when it cannot be read.
int64_t count_folder_entries(std::string_view folder);

}  // namespace qr::selection
