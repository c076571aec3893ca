/*
 * Carries a check state through a tree after a row changes: propagate_down gives a folder's
 * descendants one state, and propagate_up works out a row and its ancestors again from their
 * listed children and their own dirbkp. Down goes level by level under one write lock and leaves
 * the row id itself alone; up begins with that row and climbs parent by parent, stopping at a row
 * that is missing or not selectable.
 */
#include "selection/propagation.h"

#include <string>

#include "platform/xbase/codes.h"
#include "selection/row_insert.h"
#include "selection/selection_codes.h"
#include "selection/selection_state.h"

namespace qr::selection {
namespace {

// Writes the changed columns of a row, read with its neighbours beforehand; a row nothing
// changes is not touched.
int write_changes(tree_table& t, const tree_row& before, const tree_row& after) {
  if (before.state == after.state && before.change == after.change &&
      before.dirbkp == after.dirbkp && before.apply == after.apply)
    return xbase::code::success;
  int rc = t.go(before.recno);
  auto put = [&](int c, int64_t old_value, int64_t new_value) {
    if (rc == xbase::code::success && old_value != new_value) rc = t.set(c, new_value);
  };
  put(cb_state, before.state, after.state);
  put(change_ind, before.change, after.change);
  put(dirbkp_ind, before.dirbkp, after.dirbkp);
  put(apply_ind, before.apply, after.apply);
  if (rc == xbase::code::success && t.data().changed()) rc = t.data().flush();
  return rc;
}

}  // namespace

int propagate_down(tree_table& t, int32_t id, int state, int entry) {
  write_lock lock(t);
  if (!lock.held()) return code::unlock_failed;
  std::vector<int32_t> level{id}, next;
  std::vector<uint32_t> rows;
  std::vector<tree_row> children;
  int rc = xbase::code::success;
  while (!level.empty() && rc == xbase::code::success) {
    next.clear();
    for (int32_t parent : level) {
      if ((rc = t.rows_with(tag::parent, parent, rows)) != xbase::code::success ||
          (rc = t.read_all(rows, children)) != xbase::code::success)
        break;
      for (const tree_row& row : children) {
        // A row that is not selectable is neither changed nor descended into, so the rows below it
        // keep their states.
        if (row.deleted || row.state == check::not_selectable) continue;
        tree_row after = row;
        if (row.state != state) {
          after.state = state;
          after.change = 1;
        }
        if (row.folder()) {
          if (state == check::checked) after.dirbkp = entry;
          if (state == check::unchecked) after.dirbkp = 0;
          after.apply = 1;
          // Folders are followed even when their own state already matched, since rows deeper down
          // may differ.
          next.push_back(row.file_id);
        }
        if ((rc = write_changes(t, row, after)) != xbase::code::success) break;
      }
      if (rc != xbase::code::success) break;
    }
    level.swap(next);
  }
  const int released = lock.release();
  return rc != xbase::code::success ? int(code::unlock_failed) : released;
}

int propagate_up(tree_table& t, int32_t id, bool& refresh) {
  std::vector<uint32_t> children;
  for (int guard = 0; id != 0 && guard < 100000; ++guard) {
    const uint32_t recno = t.find_id(id);
    tree_row row;
    if (recno == 0 || t.read(recno, row) != xbase::code::success) break;
    if (row.state == check::not_selectable) break;
    // Read now, while the row is current: reading the children moves the table to other records.
    const std::string path = t.text(file_pth);
    if (t.rows_with(tag::parent, id, children) != xbase::code::success) return code::query_not_made;
    size_t checked = 0, unchecked = 0;
    t.read_each(children, [&](const tree_row& child) {
      checked += !child.deleted && child.state == check::checked;
      unchecked += !child.deleted && child.state == check::unchecked;
      return true;
    });
    const size_t all = children.size();
    tree_row after = row;
    int disk = -1;  // the disk entries to add: as checked (1) or unchecked (0)
    if (unchecked == all && row.state != check::unchecked && row.dirbkp == 0) {
      // Nothing listed is selected and the folder keeps no entry of its own.
      after.state = check::unchecked;
      after.change = 1;
    } else if (row.dirbkp == 1) {
      // With dirbkp 1 and 3 children, 3 checked give checked and 2 give partly_with_entry. A
      // folder without children counts as fully checked.
      if (checked == all)
        after.state = check::checked;
      else if (row.state != check::partly_with_entry) {
        after.state = check::partly_with_entry;
        if (row.state == check::partly_without_entry) disk = 1;
      }
      after.change = 1;
    } else if (row.state != check::partly_without_entry) {
      after.state = check::partly_without_entry;
      after.change = 1;
      if (row.state == check::partly_with_entry) disk = 0;
    }
    // Written before climbing, because the next turn counts this row's state among its parent's
    // children.
    if (update_row(t, recno, {{cb_state, after.state}, {change_ind, after.change}}) !=
        code::success)
      return code::unlock_failed;
    // Set only on a move between the two partial states: to partly_with_entry the folder's disk
    // entries are added as checked, to partly_without_entry as unchecked. refresh is never set to
    // false here, so the caller must do that first.
    if (disk >= 0) {
      add_children_from_disk(t, path, disk == 1);
      refresh = true;
    }
    id = row.parent_id;
  }
  return code::success;
}

}  // namespace qr::selection
