#pragma once
// How the check-box tree records its items as rows of the selection database: which path,
// kind and flags an item gives, the drive probe before a drive's row, and the only-child test.
// Paths are compared exactly, since Linux names differ by case; only the special nodes' fixed
// labels are recognised by their text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/backup/volume_probe.h"

namespace qr::desktop {

// Selection kinds (FILE_TYPE) the tree gives its rows.
enum item_kind : int { ordinary_item = 0, system_state_item = 4, program_database_item = 5 };

// 4 for a path that begins with "System State", 5 for "Program Database", else 0.
int item_kind_of(std::string_view path);
// A path without its trailing "\" ("C:\" becomes "C:").
std::string without_trailing_backslash(std::string_view path);
// The folder holding a path ("C:\a\b" gives "C:\a", "C:\a" gives "C:"); empty for a root.
std::string parent_path_of(std::string_view path);
// The last component of a path.
std::string_view leaf_of(std::string_view path);
// The folders down to the path and the path itself: "C:\a\b" gives "C:", "C:\a", "C:\a\b".
std::vector<std::string> cumulative_paths(std::string_view path);

// 1 when the folder holds exactly one entry besides "." and "..". The folder is listed by its
// absolute path: the process's current folder is never changed, so the totals thread, which
// lists folders at the same time, is never led astray.
int only_child_flag(std::string_view folder);

// One call of AddFilesRecord as the tree makes it.
struct item_record {
  std::string path;        // the item's path; a folder's trailing "\" is dropped
  int file_ind = 1;        // 1 from a toggle, an expansion or the list; 0 at selection
  uint32_t tree_item = 0;  // the item's id (0: not in the tree)
  int32_t list_item = -1;  // the list's index of the same-named entry
  int state = 1;           // in: the item's image; out: the row's state
  bool special = false;    // the two special roots and system-state content
  bool not_selectable = false;
  bool double_click = false;  // a folder opened by double-click in the list
  int only_child = 0;
  int folder = -1;  // 1 or 0 when the caller knows (a restore entry); -1: the file system says
};

// Records the item in `table`: the kind follows the path; any other path is a folder when
// the file system says so (a drive or share root always is). A drive root is probed first
// (volume_probe.h, through `ask`); the row is recorded whatever the probe gives. The result
// of AddFilesRecord; `r.state` takes the row's state.
int record_item(item_record& r, int table, const ask_fn& ask);

}  // namespace qr::desktop
