// Looking rows up by path, handle, list index and identifier; whole-table questions.

#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/codes.h"
#include "selection/path_rules.h"
#include "selection/qrselection.h"
#include "selection/selection_codes.h"
#include "selection/selection_state.h"

namespace qr::selection {
namespace {

// The row of a path in an open tree, read; false when unknown.
bool row_of_path(tree_table& t, const char* path, tree_row& row) {
  if (!t.is_open()) return false;
  const uint32_t recno = t.find_path(text_of(path));
  return recno != 0 && t.read(recno, row) == xbase::code::success;
}

// On success the row read is also the table's current row. GetFilePath and others rely on that,
// taking text columns from the table right after this call, so no other lookup may come in
// between.
bool row_of_handle(tree_table& t, uint32_t handle, tree_row& row) {
  if (!t.is_open()) return false;
  const uint32_t recno = t.find_handle(handle);
  return recno != 0 && t.read(recno, row) == xbase::code::success;
}

bool row_of_id(tree_table& t, int32_t id, tree_row& row) {
  if (!t.is_open()) return false;
  const uint32_t recno = t.find_id(id);
  return recno != 0 && t.read(recno, row) == xbase::code::success;
}

// States 2, 3 and 4 count as marked; empty (0), unchecked (1) and not_selectable (5) do not.
bool is_marked(int state) {
  return state == check::checked || state == check::partly_with_entry ||
         state == check::partly_without_entry;
}

// Whether any live row of the tree has one of the states.
bool any_in_states(tree_table& t, std::initializer_list<int64_t> states) {
  // A closed table or a failed query looks the same as no matching row. IsAllSelected then answers
  // 1, while ItemsChecked answers 0.
  std::vector<uint32_t> rows;
  return t.is_open() && t.rows_with_any(tag::state, states, rows) == xbase::code::success &&
         !rows.empty();
}

}  // namespace

// An unknown path, a closed table and a failed read all give 0.
int GetFileID(const char* path, int table) {
  auto guard = export_lock();
  tree_row row;
  return row_of_path(state().tree(table), path, row) ? row.file_id : 0;
}

// The handle is written only when a row is found; otherwise the caller's value stays as it was. A
// row that is not in the tree still counts as found and gives handle 0.
int GetHTreeItem2(const char* path, uint32_t& hTreeItem, int table) {
  auto guard = export_lock();
  tree_row row;
  if (!row_of_path(state().tree(table), path, row)) return code::none;
  hTreeItem = row.tree_item;
  return code::found;
}

int GetAliasHTreeItem(const char* path, uint32_t& aliasItem) {
  auto guard = export_lock();
  tree_row row;
  if (!row_of_path(state().backup, path, row)) return code::none;
  aliasItem = row.alias_item;
  return code::found;
}

int GetIListItem(const char* path, int32_t& iListItem, int table) {
  auto guard = export_lock();
  tree_row row;
  if (!row_of_path(state().tree(table), path, row)) return code::none;
  iListItem = row.list_item;
  return code::found;
}

int GetCheckboxState(const char* path, int& cbState, int table) {
  auto guard = export_lock();
  tree_row row;
  if (!row_of_path(state().tree(table), path, row)) return code::none;
  cbState = row.state;
  return code::found;
}

int IsDirectory(const char* path, int table) {
  auto guard = export_lock();
  tree_row row;
  return row_of_path(state().tree(table), path, row) && row.folder() ? 1 : 0;
}

// Searches the temp table whatever table number is passed. The column is read without a separate
// read of the row, because find_path leaves the row it found current.
int GetHTreeItem(const char* path, uint32_t& hTreeItem, int) {
  auto guard = export_lock();
  tree_table& t = state().temp;
  if (!t.is_open() || t.find_path(text_of(path)) == 0) return code::none;
  hTreeItem = uint32_t(t.integer(h_treeitem));
  return code::found;
}

int UpdateIItem(const char* path, int32_t& iListItem, int table) {
  auto guard = export_lock();
  tree_table& t = state().tree(table);
  if (!t.is_open()) return code::done;
  // The type argument limits the search to ordinary rows, so a special item with the same path
  // keeps its list index. Case variants of the path are accepted, as the match need not be exact.
  const uint32_t recno = t.find_path(text_of(path), false, kind::ordinary);
  if (recno != 0) update_row(t, recno, {{i_listitem, iListItem}});
  return code::done;
}

int GetFileID2(uint32_t hTreeItem, int table) {
  auto guard = export_lock();
  tree_row row;
  return row_of_handle(state().tree(table), hTreeItem, row) ? row.file_id : 0;
}

int GetFilePath(uint32_t hTreeItem, std::string& path, int table) {
  auto guard = export_lock();
  tree_table& t = state().tree(table);
  tree_row row;
  if (!row_of_handle(t, hTreeItem, row)) return code::failed;
  // Taken from the current row, which is shared by the whole process, so the guard must still be
  // held here.
  path = t.text(file_pth);
  return code::found;
}

int GetParentPath(uint32_t hTreeItem, std::string& path, int table) {
  auto guard = export_lock();
  tree_table& t = state().tree(table);
  tree_row row, parent;
  if (!row_of_handle(t, hTreeItem, row)) return code::failed;
  // A top-level row has parent identifier 0. It gives none (0), which callers can tell apart from
  // failed (-1) for an unknown handle or a missing parent row.
  if (row.parent_id == 0) return code::none;
  if (!row_of_id(t, row.parent_id, parent)) return code::failed;
  // The second lookup has made the parent current, so this is the parent's path and not that of
  // the row the handle named.
  path = t.trimmed(file_pth);
  return code::found;
}

// The state returned is that of the row carrying the given handle; no parent link is followed
// here. A result of 0 can mean check::empty as well as a zero or unknown handle or a closed table.
int GetParentState(uint32_t hTreeItem, int table) {
  auto guard = export_lock();
  tree_table& t = state().tree(table);
  if (!t.is_open() || hTreeItem == 0) return 0;
  // The last row in record order that carries the handle (else the row of it as an alias).
  std::vector<uint32_t> rows;
  t.rows_with(t.definition()->tree_tag, hTreeItem, rows);
  const uint32_t last = rows.empty() ? t.find_handle(hTreeItem) : rows.back();
  tree_row row;
  return last != 0 && t.read(last, row) == xbase::code::success ? row.state : 0;
}

int IsSelectedDirectory(uint32_t hTreeItem, int table) {
  auto guard = export_lock();
  tree_table& t = state().tree(table);
  if (!t.is_open() || hTreeItem == 0) return 0;
  std::vector<uint32_t> rows;
  t.rows_with(t.definition()->tree_tag, hTreeItem, rows);
  // Without a direct match the handle is tried through find_handle. That may add record number 0,
  // which the loop has to skip before reading.
  if (rows.empty()) rows.push_back(t.find_handle(hTreeItem));
  for (uint32_t recno : rows) {
    tree_row row;
    if (recno != 0 && t.read(recno, row) == xbase::code::success && row.dirbkp == 1) return 1;
  }
  return 0;
}

int GetFilePath2(int& fileId, std::string& path, int table) {
  auto guard = export_lock();
  tree_table& t = state().tree(table);
  tree_row row;
  if (!row_of_id(t, fileId, row)) return code::none;
  path = t.text(file_pth);
  return code::found;
}

// A top-level row is still found and sets the parent identifier to 0.
int GetParentFileID(int fileId, int& parentId, int table) {
  auto guard = export_lock();
  tree_row row;
  if (!row_of_id(state().tree(table), fileId, row)) return code::none;
  parentId = row.parent_id;
  return code::found;
}

// The result 0 covers an unknown identifier, a parent that has no row, and a parent row that is
// not in the tree.
uint32_t GetParentHTreeItem(int& fileId, int table) {
  auto guard = export_lock();
  tree_table& t = state().tree(table);
  tree_row row, parent;
  if (!row_of_id(t, fileId, row) || !row_of_id(t, row.parent_id, parent)) return 0;
  return parent.tree_item;
}

// The state handed back is the parent row's, not that of the row named by the identifier. Without
// a parent row the result is none and the caller's value is untouched.
int GetCheckboxState2(int fileId, int& cbState, int table) {
  auto guard = export_lock();
  tree_table& t = state().tree(table);
  tree_row row, parent;
  if (!row_of_id(t, fileId, row) || !row_of_id(t, row.parent_id, parent)) return code::none;
  cbState = parent.state;
  return code::found;
}

// The answer is inverted: 0 means the row is checked or partly checked, 1 means it is not or that
// the identifier is unknown.
int IsChecked(int fileId, int table) {
  auto guard = export_lock();
  tree_row row;
  return row_of_id(state().tree(table), fileId, row) && is_marked(row.state) ? 0 : 1;
}

// Inverted like IsChecked: 0 as soon as one direct child is marked, 1 when none is, when there are
// no children or when the query fails. Deeper descendants are not visited.
int AreChildrenChecked(int fileId, int table) {
  auto guard = export_lock();
  tree_table& t = state().tree(table);
  std::vector<uint32_t> children;
  if (!t.is_open() || t.rows_with(tag::parent, fileId, children) != xbase::code::success)
    return 1;
  for (uint32_t recno : children) {
    tree_row row;
    if (t.read(recno, row) == xbase::code::success && is_marked(row.state)) return 0;
  }
  return 1;
}

// Looks for a counterexample, so an empty table gives 1. Rows that are not selectable do not count
// against it: states 2, 2 and 5 give 1, and one more row in state 3 turns the answer to 0.
int IsAllSelected(int table) {
  auto guard = export_lock();
  tree_table& t = state().tree(table);
  return any_in_states(t, {check::empty, check::unchecked, check::partly_with_entry,
                           check::partly_without_entry})
             ? 0
             : 1;
}

// Here 1 means yes, the opposite of IsChecked and AreChildrenChecked.
int ItemsChecked(int table) {
  auto guard = export_lock();
  return any_in_states(state().tree(table), {check::checked, check::partly_with_entry,
                                             check::partly_without_entry})
             ? 1
             : 0;
}

int IsRestoreItemChecked(int& any) {
  auto guard = export_lock();
  // A row in state partly_without_entry does not count here, though it does for ItemsChecked: a
  // restore table whose only marked row has state 4 sets 0.
  any = any_in_states(state().restore, {check::checked, check::partly_with_entry}) ? 1 : 0;
  return code::done;
}

int IsBackupItemChecked(int& any) {
  auto guard = export_lock();
  // Only fully checked rows count, so a backup table with nothing above a partly checked folder
  // sets 0 while ItemsChecked answers 1.
  any = any_in_states(state().backup, {check::checked}) ? 1 : 0;
  return code::done;
}

int ClearIItems(int table) {
  auto guard = export_lock();
  tree_table& t = state().tree(table);
  std::vector<uint32_t> rows;
  // Picks just the rows that have a list index. The record numbers are all collected before the
  // first write, so changing the column the query used cannot disturb the loop.
  if (!t.is_open() || t.rows_without(tag::list_item, -1, rows) != xbase::code::success)
    return code::query_not_made;
  update_rows(t, rows, {{i_listitem, -1}});
  return code::done;
}

// The structure is both question and answer. The first usable key wins: a nonzero handle, then a
// list index of 0 or more, then the path. To search by path, the caller must set the handle to 0
// and the index to -1; a structure filled by an earlier call may still hold a handle, which would
// be used instead. On failure no field is changed.
int GetTableItem(TableInfo& info) {
  auto guard = export_lock();
  tree_table& t = state().tree(info.table);
  if (!t.is_open()) return code::query_not_made;
  uint32_t recno = 0;
  if (info.hTreeItem != 0) {
    recno = t.first_with(t.definition()->tree_tag, info.hTreeItem);
  } else if (info.iListItem >= 0) {
    recno = t.first_with(tag::list_item, info.iListItem);
  } else {
    if (info.path.empty()) return code::failed;
    recno = t.find_path(info.path);
  }
  tree_row row;
  if (recno == 0 || t.read(recno, row) != xbase::code::success) return code::failed;
  info.hTreeItem = row.tree_item;
  info.iListItem = row.list_item;
  info.path = t.text(file_pth);
  info.fileName = t.trimmed(file_name);
  info.cbState = row.state;
  return code::found;
}

}  // namespace qr::selection
