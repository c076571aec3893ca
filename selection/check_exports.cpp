// Checking and unchecking items, the redraw marks, and the whole-table state operations.

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/codes.h"
#include "selection/path_rules.h"
#include "selection/propagation.h"
#include "selection/qrselection.h"
#include "selection/row_insert.h"
#include "selection/selection_codes.h"
#include "selection/selection_state.h"

namespace qr::selection {
namespace {

struct parent_row {
  uint32_t recno = 0;
  tree_row row;
  std::string path;
};

bool read_parent(tree_table& t, int32_t parent_id, parent_row& out) {
  out.recno = t.find_id(parent_id);
  if (out.recno == 0 || t.read(out.recno, out.row) != xbase::code::success) return false;
  out.path = t.text(file_pth);
  return true;
}

bool has_child_in(tree_table& t, int32_t id, int state) {
  std::vector<uint32_t> rows;
  t.rows_with_both(tag::parent, id, tag::state, state, rows, 1);
  return !rows.empty();
}

// The common start of OnCheck and OnUncheck: the item's row gets the state (and, unless
// stopped, its subtree). code::failed for an unknown path, code::done when nothing further
// is to be done (stopped, or a row that nothing may change), code::success with the parent
// read.
int click_item(tree_table& t, const char* path, int state, int stop1, int stop2,
               parent_row& parent) {
  if (!t.is_open()) return code::query_not_made;
  tree_row row;
  const uint32_t recno = t.find_path(text_of(path));
  if (recno == 0 || t.read(recno, row) != xbase::code::success) return code::failed;
  if (row.state == check::not_selectable) return code::done;
  update_row(t, recno, {{cb_state, state}, {change_ind, 1}});
  if (stop1 != 0 || stop2 != 0) return code::done;
  if (row.folder()) {
    const int entry = state == check::checked ? 1 : 0;
    update_row(t, recno, {{dirbkp_ind, entry}, {apply_ind, 1}});
    propagate_down(t, row.file_id, state, entry);
  }
  return read_parent(t, row.parent_id, parent) ? int(code::success) : int(code::failed);
}

}  // namespace

int OnCheck(const char* path, int, int& changed, uint32_t&, bool& refresh, int stop1, int stop2,
            int table) {
  auto guard = export_lock();
  changed = 0;
  refresh = false;
  tree_table& t = state().tree(table);
  parent_row parent;
  const int rc = click_item(t, path, check::checked, stop1, stop2, parent);
  if (rc != code::success) return rc;
  const tree_row& p = parent.row;
  if (p.dirbkp == 1 && p.state == check::partly_with_entry) {
    // Re-checking an excluded child: the folder keeps its own entry, and is whole again once
    // nothing it lists is left unchecked.
    if (!has_child_in(t, p.file_id, check::unchecked)) {
      update_row(t, parent.recno, {{cb_state, check::checked}, {change_ind, 1}});
      propagate_up(t, p.parent_id, refresh);
    }
  } else if (p.dirbkp == 0 && p.state == check::unchecked) {
    update_row(t, parent.recno,
               {{cb_state, check::partly_without_entry}, {change_ind, 1}, {dirbkp_ind, 0}});
    propagate_up(t, p.parent_id, refresh);
  }
  return code::done;
}

int OnUncheck(const char* path, int, int othersSelected, int& changed, uint32_t&, bool& refresh,
              int stop1, int stop2, int table) {
  auto guard = export_lock();
  changed = 0;
  refresh = false;
  tree_table& t = state().tree(table);
  parent_row parent;
  const int rc = click_item(t, path, check::unchecked, stop1, stop2, parent);
  if (rc != code::success) return rc;
  const tree_row& p = parent.row;
  // An unchecked folder stays unchecked; a not-selectable one is never changed.
  if (p.state == check::not_selectable || p.state == check::unchecked) return code::none;
  if (othersSelected == 0 && p.dirbkp == 0) {
    update_row(t, parent.recno, {{cb_state, check::unchecked}, {change_ind, 1}, {dirbkp_ind, 0}});
  } else if (p.dirbkp == 1) {
    if (p.state == check::partly_with_entry || p.state == check::partly_without_entry)
      return code::none;
    update_row(t, parent.recno, {{cb_state, check::partly_with_entry}, {change_ind, 1}});
  } else {
    if (p.state == check::partly_without_entry) return code::none;
    update_row(t, parent.recno,
               {{cb_state, check::partly_without_entry}, {change_ind, 1}, {dirbkp_ind, 0}});
    if (p.state == check::partly_with_entry) {
      add_children_from_disk(t, parent.path, false);
      refresh = true;
    }
  }
  propagate_up(t, p.parent_id, refresh);
  return code::none;
}

int UpdateTableUpward(uint32_t hTreeItem, int keepFolderEntry, uint32_t& nextItem, bool& refresh,
                      int table) {
  auto guard = export_lock();
  tree_table& t = state().tree(table);
  if (!t.is_open()) return 0;
  const uint32_t recno = t.find_handle(hTreeItem, false);
  tree_row row;
  if (recno == 0 || t.read(recno, row) != xbase::code::success) return 0;
  if (row.state == check::not_selectable) return 0;
  const std::string path = t.text(file_pth);
  int result = 0;
  // The walk goes on with the folder's parent, so that every ancestor is visited.
  auto continue_up = [&] {
    parent_row parent;
    if (row.parent_id != 0 && read_parent(t, row.parent_id, parent)) {
      nextItem = parent.row.tree_item;
      result = 1;
    }
  };
  int entry = row.dirbkp;
  if (keepFolderEntry == 0 && row.state != check::unchecked) {
    update_row(t, recno, {{dirbkp_ind, 0}});
    entry = 0;  // the folder gives up its own entry: it can only be partly checked without it
    continue_up();
  }
  int disk = -1;
  if (entry == 1 && row.state == check::partly_with_entry) {
    if (!has_child_in(t, row.file_id, check::partly_without_entry)) return result;
    update_row(t, recno,
               {{cb_state, check::partly_without_entry}, {change_ind, 1}, {dirbkp_ind, 0}});
    disk = 0;
  } else if (entry == 1) {
    update_row(t, recno, {{cb_state, check::partly_with_entry}, {change_ind, 1}});
    disk = 1;
  } else if (row.state == check::partly_without_entry) {
    return result;
  } else {
    update_row(t, recno, {{cb_state, check::partly_without_entry}, {change_ind, 1}});
    disk = 0;
  }
  add_children_from_disk(t, path, disk == 1);
  refresh = true;
  continue_up();
  return result;
}

int SetToChanged(const char* path, int table) {
  auto guard = export_lock();
  tree_table& t = state().tree(table);
  const uint32_t recno = t.is_open() ? t.find_path(text_of(path)) : 0;
  if (recno == 0) return code::none;
  update_row(t, recno, {{change_ind, 1}});
  return code::done;
}

int GetChanged(std::string& path, int& cbState, uint32_t& hTreeItem, uint32_t& aliasItem,
               int32_t& iListItem, int& applyInd, int& findItem, int table) {
  auto guard = export_lock();
  thread_local enumeration e;
  thread_local std::vector<uint32_t> marked;
  // The walk's next rows, read together: a redraw after a whole-tree check hands out every
  // row of the tree, and a read of its own for each was most of its time.
  struct changed_row {
    tree_row row;
    std::string path;
  };
  thread_local std::vector<changed_row> ahead;
  thread_local size_t next = 0;
  if (!e.running()) {
    tree_table& t = state().tree(table);
    std::vector<uint32_t> rows;
    if (!t.is_open()) return code::query_not_made;
    if (t.rows_with(tag::change, 1, rows) != xbase::code::success) return code::failed;
    marked = rows;
    e.start(table, std::move(rows));
    ahead.clear();
    next = 0;
  }
  tree_table& t = state().tree(e.table);
  const int which = e.table;
  if (next == ahead.size()) {
    constexpr size_t read_ahead = 256;
    std::vector<uint32_t> rows;
    while (rows.size() < read_ahead && e.at < e.rows.size()) rows.push_back(e.rows[e.at++]);
    ahead.clear();
    next = 0;
    std::vector<std::vector<uint8_t>> images;
    std::vector<std::string> paths;
    int rc = t.read_images(rows, [&](const tree_row& row, std::span<const uint8_t> image) {
      ahead.push_back({row, std::string()});
      images.emplace_back(image.begin(), image.end());
      return true;
    });
    if (rc == xbase::code::success) rc = t.texts_in(images, file_pth, paths);
    if (rc != xbase::code::success) {
      ahead.clear();
      return code::advance_failed;
    }
    for (size_t i = 0; i < ahead.size(); ++i) ahead[i].path = std::move(paths[i]);
  }
  if (next < ahead.size()) {
    const changed_row& c = ahead[next++];
    path = c.path;
    cbState = c.row.state;
    hTreeItem = c.row.tree_item;
    aliasItem = c.row.alias_item;
    iListItem = c.row.list_item;
    applyInd = c.row.apply;
    findItem = c.row.find_item;
    return code::found;
  }
  // The walk is over: its rows are redrawn.
  e = enumeration();
  ahead.clear();
  next = 0;
  update_rows(state().tree(which), marked, {{apply_ind, 0}, {find_iitem, 0}, {change_ind, 0}});
  marked.clear();
  return code::none;
}

int SelectAll(int table) {
  auto guard = export_lock();
  tree_table& t = state().tree(table);
  std::vector<uint32_t> rows;
  if (!t.is_open() ||
      t.rows_with_any(tag::state, {check::empty, check::unchecked, check::partly_with_entry,
                                   check::partly_without_entry},
                      rows) != xbase::code::success)
    return code::query_not_made;
  std::vector<uint32_t> folders, files;
  for (uint32_t recno : rows) {
    tree_row row;
    if (t.read(recno, row) == xbase::code::success) (row.folder() ? folders : files).push_back(recno);
  }
  update_rows(t, folders, {{cb_state, check::checked}, {change_ind, 1}, {dirbkp_ind, 1}});
  update_rows(t, files, {{cb_state, check::checked}, {change_ind, 1}, {dirbkp_ind, 0}});
  return code::done;
}

int ClearChecks() {
  auto guard = export_lock();
  tree_table& t = state().backup;
  std::vector<uint32_t> rows;
  if (!t.is_open()) return code::done;
  t.rows_with_any(tag::state,
                  {check::empty, check::checked, check::partly_with_entry,
                   check::partly_without_entry},
                  rows);
  // An unchecked row keeps no folder entry: a flag left over would stop a later tick below it
  // from marking its ancestors partly checked.
  update_rows(t, rows, {{cb_state, check::unchecked}, {dirbkp_ind, 0}});
  t.rows_with(tag::change, 1, rows);
  update_rows(t, rows, {{change_ind, 0}});
  return code::done;
}

int ClearState(int table) {
  auto guard = export_lock();
  tree_table& t = state().tree(table);
  std::vector<uint32_t> selectable, listed;
  if (!t.is_open() || t.rows_without(tag::state, check::not_selectable, selectable) !=
                          xbase::code::success ||
      t.rows_without(tag::list_item, -1, listed) != xbase::code::success)
    return code::query_not_made;
  // Rows that are not selectable (the system-state components the platform offers no
  // backup of) stay so; they only leave the list.
  std::vector<uint32_t> listed_only;
  std::set_difference(listed.begin(), listed.end(), selectable.begin(), selectable.end(),
                      std::back_inserter(listed_only));
  update_rows(t, selectable,
              {{cb_state, check::unchecked}, {change_ind, 1}, {dirbkp_ind, 0}, {i_listitem, -1},
               {bytes, 0}, {files, 0}});
  update_rows(t, listed_only, {{change_ind, 1}, {i_listitem, -1}, {bytes, 0}, {files, 0}});
  return code::done;
}

}  // namespace qr::selection
