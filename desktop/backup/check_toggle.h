#pragma once
// What a click on a check box of the tree or the file list does to the selection database:
// the item's row is recorded, OnCheck or OnUncheck propagates the change down its content,
// the upward pass carries it through the ancestors, and the rows it changed come back for the
// controls to redraw. The database decides every state; the controls only copy them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qr::desktop {

// States 2, 3 and 4: the item or some of its content is selected.
inline bool is_selected_state(int state) { return state >= 2 && state <= 4; }

// Item kinds the check operations take: 1 a path below "System State", 2 "Program Database".
int check_kind_of(const std::string& path);

// One row GetChanged hands back, in the order the library gives its outputs.
struct changed_row {
  std::string path;
  int state = 0;
  uint32_t tree_item = 0;
  uint32_t alias_item = 0;
  int32_t list_item = -1;
  bool apply = false;  // matched by name in the list when it has no list index
  bool find = false;   // the folder's children take its state
};

// The selection library finds a path's row ignoring case when no row matches it exactly; the
// controls want the row of exactly this path. Its id (0: none) and state (0: none).
int exact_file_id(const std::string& path, int table);
int exact_row_state(const std::string& path, int table);

// Every row marked for redrawing since the last call; the marks are cleared.
std::vector<changed_row> take_changed_rows(int table);

// Whether a folder (by its item id) holds selected content besides the child that changed.
using other_content_fn = std::function<int(uint32_t folder_item)>;

struct toggle_request {
  std::string path;  // trailing "\" allowed
  int shown = 1;     // the state the item shows before the click
  bool from_list = false;
  int first_other_content = -1;   // the first upward step's flag (-1: ask `other_content`)
  int uncheck_other_content = 0;  // OnUncheck's flag
  int table = 0;
};

enum class toggle_outcome { unchanged, checked, unchecked, refused };

struct toggle_result {
  toggle_outcome outcome = toggle_outcome::unchanged;
  int shown = 0;              // the item's state after the click
  bool rows_changed = false;  // the library added or changed rows below a folder
};

// The refusal of the two special roots: ticking one is refused while the shown set holds the
// directory service and the service is not stopped for a restore.
struct special_guard {
  bool set_has_directory = false;
  bool directory_restore_mode = false;
  // Asked (for "System State" only) before the refusal; shows message 174.
  std::function<void()> tell_refused;
};

// Toggles the item of `request`: 5 changes nothing, 1 checks, 2/3/4 unchecks; then the upward
// pass walks the ancestors until UpdateTableUpward says the pass is done.
toggle_result toggle_check(const toggle_request& request, const other_content_fn& other_content,
                           const special_guard& guard = {});

}  // namespace qr::desktop
