#include "desktop/backup/check_toggle.h"

#include "desktop/backup/tree_rows.h"
#include "selection/qrselection.h"

namespace qr::desktop {

int check_kind_of(const std::string& path) {
  switch (item_kind_of(path)) {
    case system_state_item:
      return 1;
    case program_database_item:
      return 2;
    default:
      return 0;
  }
}

int exact_file_id(const std::string& path, int table) {
  int id = selection::GetFileID(path.c_str(), table);
  std::string found;
  if (id == 0 || selection::GetFilePath2(id, found, table) != 1 || found != path) return 0;
  return id;
}

int exact_row_state(const std::string& path, int table) {
  int state = 0;
  // With a row of exactly this path, the library answers with that row.
  if (exact_file_id(path, table) == 0 ||
      selection::GetCheckboxState(path.c_str(), state, table) != 1)
    return 0;
  return state;
}

std::vector<changed_row> take_changed_rows(int table) {
  std::vector<changed_row> rows;
  changed_row r;
  int apply = 0;
  int find = 0;
  // The library's order: apply flag before find flag.
  while (selection::GetChanged(r.path, r.state, r.tree_item, r.alias_item, r.list_item, apply, find,
                               table) == 1) {
    r.apply = apply != 0;
    r.find = find != 0;
    rows.push_back(r);
  }
  return rows;
}

namespace {

// Carries a change up the ancestors: UpdateTableUpward names the next folder to handle and
// returns 0 once the pass is done.
void upward_pass(uint32_t item, int first_flag, const other_content_fn& other_content,
                 bool& rows_changed, int table) {
  bool first = true;
  while (item != 0) {
    const int flag = first && first_flag >= 0 ? first_flag : other_content(item);
    first = false;
    uint32_t next = 0;
    if (selection::UpdateTableUpward(item, flag, next, rows_changed, table) == 0) break;
    item = next;
  }
}

}  // namespace

toggle_result toggle_check(const toggle_request& request, const other_content_fn& other_content,
                           const special_guard& guard) {
  toggle_result result;
  result.shown = request.shown;
  if (request.shown == 5 || request.shown == 0) return result;
  const std::string path = without_trailing_backslash(request.path);
  const int kind = check_kind_of(path);
  const int from_list = request.from_list ? 1 : 0;
  int changed = 0;
  uint32_t item = 0;
  if (request.shown == 1) {
    if (kind != 0 && guard.set_has_directory && !guard.directory_restore_mode) {
      if (kind == 1 && guard.tell_refused) guard.tell_refused();
      result.outcome = toggle_outcome::refused;
      return result;
    }
    selection::OnCheck(path.c_str(), from_list, changed, item, result.rows_changed, 0, kind,
                       request.table);
    result.outcome = toggle_outcome::checked;
    result.shown = 2;
    // The library propagates on its own and reports the change it left to the caller, if any.
    if (changed != 0)
      upward_pass(item, request.from_list ? 1 : -1, other_content, result.rows_changed,
                  request.table);
    return result;
  }
  selection::OnUncheck(path.c_str(), from_list, request.uncheck_other_content, changed, item,
                       result.rows_changed, 0, kind, request.table);
  result.outcome = toggle_outcome::unchecked;
  result.shown = 1;
  if (changed != 0) upward_pass(item, -1, other_content, result.rows_changed, request.table);
  return result;
}

}  // namespace qr::desktop
