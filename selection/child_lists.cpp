// Enumerations over the children of a tree item. Each computes its rows at its first call.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/xbase/codes.h"
#include "selection/qrselection.h"
#include "selection/selection_codes.h"
#include "selection/selection_state.h"

namespace qr::selection {
namespace {

using row_test = std::function<bool(const tree_row&)>;

struct named_row {
  uint32_t recno;
  int32_t file_ind;
  std::string upper_name;
};

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// The children of the row with `parent_id` that pass the test, in record order.
std::vector<uint32_t> children(tree_table& t, int32_t parent_id, const row_test& test) {
  std::vector<uint32_t> rows, out;
  if (t.rows_with(tag::parent, parent_id, rows) != xbase::code::success) return out;
  for (uint32_t recno : rows) {
    tree_row row;
    if (t.read(recno, row) == xbase::code::success && !t.data().deleted() && test(row))
      out.push_back(recno);
  }
  return out;
}

// Sorted by upper-cased FILE_NAME, folders first when `folders_first`; ties keep record order.
void sort_by_name(tree_table& t, std::vector<uint32_t>& rows, bool folders_first) {
  std::vector<named_row> named;
  for (uint32_t recno : rows) {
    tree_row row;
    t.read(recno, row);
    named.push_back({recno, folders_first ? row.file_ind : 0, upper(t.trimmed(file_name))});
  }
  std::stable_sort(named.begin(), named.end(), [](const named_row& a, const named_row& b) {
    return a.file_ind != b.file_ind ? a.file_ind < b.file_ind : a.upper_name < b.upper_name;
  });
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = named[i].recno;
}

// The FILE_ID of the row of a handle; false when none.
bool id_of_handle(tree_table& t, uint32_t handle, int32_t& id) {
  const uint32_t recno = t.find_handle(handle);
  if (recno == 0) return false;
  id = int32_t(t.integer(file_id));
  return true;
}

// The next row of a walk, read; 0 at the end.
bool not_unchecked(const tree_row& r) { return r.state != check::unchecked; }

// The children of the row of a handle that pass the test; of an unknown handle, the top-level
// rows that do.
std::vector<uint32_t> children_or_top(tree_table& t, uint32_t handle, const row_test& test) {
  int32_t id = 0;
  id_of_handle(t, handle, id);
  return children(t, id, test);
}

// Starts a walk over the children of the row of a handle that pass the test, sorted by name
// (folders first when asked); false when the handle has no row.
bool start_named_children(enumeration& e, uint32_t handle, int table, const row_test& test,
                          bool folders_first) {
  tree_table& t = state().tree(table);
  int32_t id = 0;
  if (!t.is_open() || !id_of_handle(t, handle, id)) return false;
  std::vector<uint32_t> rows = children(t, id, test);
  sort_by_name(t, rows, folders_first);
  e.start(table, std::move(rows));
  return true;
}

}  // namespace

int GetChildHTreeItems(uint32_t& parentItem, uint32_t& childItem, int table) {
  auto guard = export_lock();
  thread_local enumeration e;
  if (!e.running()) {
    tree_table& t = state().tree(table);
    if (!t.is_open()) return code::query_not_made;
    e.start(table,
            children_or_top(t, parentItem, [](const tree_row& r) { return r.tree_item != 0; }));
  }
  tree_row row;
  if (next_row(e, row) == 0) return code::none;
  childItem = row.tree_item;
  return code::found;
}

int GetChildFileNamesAndPaths(uint32_t hTreeItem, std::string& name, std::string& path,
                              int table) {
  auto guard = export_lock();
  thread_local enumeration e;
  if (!e.running() &&
      !start_named_children(e, hTreeItem, table, [](const tree_row&) { return true; }, false))
    return code::none;
  tree_row row;
  if (next_row(e, row) == 0) return code::none;
  tree_table& t = state().tree(e.table);
  name = t.trimmed(file_name);
  path = t.text(file_pth);
  return code::found;
}

int GetSelectedListFileNames(uint32_t hTreeItem, std::string& name, int& cbState, int table) {
  auto guard = export_lock();
  thread_local enumeration e;
  if (!e.running() && !start_named_children(e, hTreeItem, table, not_unchecked, true))
    return code::none;
  tree_row row;
  if (next_row(e, row) == 0) return code::none;
  name = state().tree(e.table).trimmed(file_name);
  cbState = row.state;
  return code::found;
}

int GetUnselectedListFileNames(uint32_t hTreeItem, std::string& name, int table) {
  auto guard = export_lock();
  thread_local enumeration e;
  if (!e.running() &&
      !start_named_children(
          e, hTreeItem, table, [](const tree_row& r) { return r.state == check::unchecked; },
          true))
    return code::none;
  tree_row row;
  if (next_row(e, row) == 0) return code::none;
  name = state().tree(e.table).trimmed(file_name);
  return code::found;
}

int GetPrevSelListItems(uint32_t hTreeItem, std::string& path, int table) {
  auto guard = export_lock();
  thread_local enumeration e;
  if (!e.running()) {
    tree_table& t = state().tree(table);
    if (!t.is_open()) return code::query_not_made;
    std::vector<uint32_t> rows = children_or_top(t, hTreeItem, not_unchecked);
    update_rows(t, rows, {{change_ind, 1}});  // the next redraw round shows them
    e.start(table, std::move(rows));
  }
  tree_row row;
  if (next_row(e, row) == 0) return code::none;
  path = state().tree(e.table).text(file_pth);
  return code::found;
}

int GetUnselectedHTreeItems(uint32_t parentItem, uint32_t& hTreeItem, uint32_t& aliasItem,
                            std::string& path, int& cbState, int table) {
  auto guard = export_lock();
  thread_local enumeration e;
  if (!e.running()) {
    tree_table& t = state().tree(table);
    int32_t id = 0;
    if (!t.is_open() || !id_of_handle(t, parentItem, id)) return code::none;
    std::vector<uint32_t> rows = children(
        t, id, [](const tree_row& r) { return r.state != check::checked && r.folder(); });
    std::vector<std::pair<uint32_t, uint32_t>> by_handle;
    for (uint32_t recno : rows) {
      tree_row row;
      t.read(recno, row);
      by_handle.push_back({row.tree_item, recno});
    }
    std::stable_sort(by_handle.begin(), by_handle.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = by_handle[i].second;
    e.start(table, std::move(rows));
  }
  tree_row row;
  if (next_row(e, row) == 0) return code::none;
  hTreeItem = row.tree_item;
  aliasItem = row.alias_item;
  if (row.tree_item == 0) path = state().tree(e.table).text(file_pth);
  cbState = row.state;
  return code::found;
}

}  // namespace qr::selection
