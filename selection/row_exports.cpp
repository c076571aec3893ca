// Adding rows, second handles, the temporary restore table and the disaster-recovery marks.

#include <string>
#include <string_view>

#include "platform/xbase/codes.h"
#include "selection/path_rules.h"
#include "selection/qrselection.h"
#include "selection/row_insert.h"
#include "selection/selection_codes.h"
#include "selection/selection_state.h"

namespace qr::selection {
// Turns calls from the desktop program into row changes on the backup, restore and temporary
// tables. Additions to the two tree tables go through insert_row, which finds or creates parents,
// while the temporary table is a flat list written column by column here. Disaster-recovery paths
// use the same insertion and are marked afterwards, since the mark needs an existing row. Each
// function takes a library lock first, and most answer with a failure code when their table is not
// open.
int AddFilesRecord(const char* path, int isFolder, int initInd, uint32_t hTreeItem,
                   int32_t iListItem, int& cbState, int standalone1, int standalone2,
                   int notSelectable, int table, int fileType, int markChildren, int onlyChild) {
  auto guard = insert_lock();
  insert_request r;
  r.path = text_of(path);
  if (r.path.empty()) return code::failed;
  r.folder = isFolder != 0;
  r.init_ind = initInd;
  r.tree_item = hTreeItem;
  r.list_item = iListItem;
  // cbState is read here as the wanted state, but insert_row writes it back only for special and
  // stand-alone rows. An ordinary folder added below a checked parent is stored checked while
  // cbState keeps the wanted value.
  r.wanted = cbState;
  r.standalone = standalone1 != 0 || standalone2 != 0;
  r.not_selectable = notSelectable != 0;
  r.file_type = fileType;
  r.mark_children = markChildren != 0;
  r.only_child = onlyChild != 0;
  tree_table& t = state().tree(table);
  // What row_insert.cpp remembers between additions (parent, largest FILE_ID, rows seen) is valid
  // only during one hold of the table lock, so the hold starts before the insertion.
  if (t.is_open()) state().batch.hold(t);
  return insert_row(t, r, cbState);
}

int AddAliasHTreeItem(const char* path, uint32_t hTreeItem) {
  auto guard = export_lock();
  tree_table& t = state().backup;
  if (!t.is_open()) return code::done;
  const uint32_t recno = t.find_path(text_of(path));
  if (recno == 0) return code::done;
  tree_row row;
  t.read(recno, row);
  // Handles fill two slots in order: with 5, 9 and 12 given in turn, 5 becomes H_TREEITEM, 9
  // ALIASHITEM, and 12 is dropped.
  if (row.tree_item == 0)
    update_row(t, recno, {{h_treeitem, hTreeItem}});
  else if (hTreeItem != 0 && row.alias_item == 0)
    update_row(t, recno, {{aliashitem, hTreeItem}});
  return code::done;
}

int AddTempRecord(const char* path, uint32_t hTreeItem, int) {
  auto guard = export_lock();
  tree_table& t = state().temp;
  const std::string_view p = text_of(path);
  if (!t.is_open()) return code::unlock_failed;
  if (t.find_path(p, true) != 0) return code::done;
  write_lock lock(t);
  // After the first failure rc skips the remaining steps, yet the lock is still released below.
  int rc = lock.held() ? t.data().append_start() : int(xbase::code::err_lock);
  if (rc == xbase::code::success) rc = t.data().set_integer("HASH", path_hash(p));
  if (rc == xbase::code::success) rc = t.data().set_text("FILE_PTH", p);
  if (rc == xbase::code::success) rc = t.data().set_integer("H_TREEITEM", hTreeItem);
  if (rc == xbase::code::success) rc = t.data().append();
  const int released = lock.release();
  return rc != xbase::code::success || released != code::success ? int(code::unlock_failed)
                                                                  : int(code::done);
}

int SetDRInd(const char* path) {
  auto guard = export_lock();
  tree_table& t = state().backup;
  if (!t.is_open()) return code::failed;
  const uint32_t recno = t.find_path(text_of(path));
  if (recno == 0) return code::failed;
  update_row(t, recno, {{dr_ind, 1}});
  return code::done;
}

int AddDRPaths(const char* path1, const char* path2) {
  auto guard = export_lock();
  for (const char* p : {path1, path2}) {
    const std::string_view path = text_of(p);
    if (path.empty()) continue;
    // List index -1 matters in these calls: insert_row takes 0 as the start of a new list and
    // resets every stored index.
    int wanted = check::unchecked;
    for (std::string_view prefix : prefixes_of(path))
      AddFilesRecord(std::string(prefix).c_str(), 1, 1, 0, -1, wanted, 0, 0, 0, 0, 0, 0, 0);
    AddFilesRecord(std::string(path).c_str(), 1, 1, 0, -1, wanted, 0, 0, 0, 0, 0, 0, 0);
    SetDRInd(std::string(path).c_str());
  }
  return code::done;
}

int IsDRBkp(bool& allChecked) {
  auto guard = export_lock();
  tree_table& t = state().backup;
  if (!t.is_open()) return code::failed;
  std::vector<uint32_t> rows;
  // Only rows not fully checked can refute the answer, so partly checked ones count against it,
  // and a table without disaster-recovery rows gives true.
  if (t.rows_without(tag::state, check::checked, rows) != xbase::code::success) return code::failed;
  allChecked = true;
  for (uint32_t recno : rows) {
    tree_row row;
    if (t.read(recno, row) == xbase::code::success && !t.data().deleted() && row.dr == 1) {
      allChecked = false;
      break;
    }
  }
  return code::done;
}

int UpdatePath(const char* oldPath, const char* newPath) {
  auto guard = export_lock();
  tree_table& t = state().backup;
  const std::string_view to = text_of(newPath);
  if (!t.is_open()) return code::failed;
  const uint32_t recno = t.find_path(text_of(oldPath));
  if (recno == 0) return code::failed;
  write_lock lock(t);
  int rc = lock.held() ? t.go(recno) : int(xbase::code::err_lock);
  if (rc == xbase::code::success) rc = t.set_text(file_pth, to);
  // HASH is computed from the path, so both change under one lock. FILE_NAME, the parent link and
  // the paths of rows below stay as they were.
  if (rc == xbase::code::success) rc = t.set(hash, path_hash(to));
  if (rc == xbase::code::success) rc = t.data().flush();
  const int released = lock.release();
  return rc == xbase::code::success && released == code::success ? int(code::done)
                                                                 : int(code::failed);
}

}  // namespace qr::selection
