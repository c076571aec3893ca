// Opening, emptying and discarding the tables.

#include <initializer_list>
#include <system_error>

#include "platform/xbase/codes.h"
#include "selection/qrselection.h"
#include "selection/selection_codes.h"
#include "selection/selection_state.h"
#include "platform/fs/user_state_folder.h"

namespace qr::selection {
namespace {

bool has_columns(const tree_table& t, std::initializer_list<column> required) {
  for (column c : required)
    if (t.column(c) < 0) return false;
  return true;
}

// Leaves s.folder set, so ClearTempTable can still rebuild the temporary table afterwards.
void close_all(selection_state& s) {
  s.backup.close();
  s.restore.close();
  s.temp.close();
  s.opened = false;
}

int open_temp(selection_state& s) {
  const int rc = s.temp.open(s.folder / temp_table_definition().file, temp_table_definition(),
                             code::open_failed, code::create_failed);
  return rc;
}

}  // namespace

// Closes whatever is open, then opens the backup, restore and temporary tables in the user's state
// folder. A failure at a step closes them all again, so opened is true only with three open
// tables.
int OpenCheckboxTable(const char* /*dataFolder*/) {
  auto guard = export_lock();
  selection_state& s = state();
  close_all(s);
  new_table_generation();
  if (!fs::user_state_folder(s.folder)) return code::open_failed;
  int rc = s.backup.open(s.folder / backup_tree_definition().file, backup_tree_definition(),
                         code::open_failed, code::create_failed);
  if (rc == code::success)
    rc = s.restore.open(s.folder / restore_tree_definition().file, restore_tree_definition(),
                        code::open_failed, code::create_failed);
  if (rc == code::success) rc = open_temp(s);
  if (rc != code::success) {
    close_all(s);
    return rc;
  }
  const auto common = {file_id,    file_name, file_pth,   prv_fileid, file_ind,
                       cb_state,   change_ind, dirbkp_ind, chk_id_ind, compl_ind,
                       init_ind,   delete_ind, excl_ind,   incl_ind,   h_treeitem,
                       i_listitem, file_type,  hash,       apply_ind};
  // Both tree tables must have the whole list, which has_columns tests by a negative column
  // number; the temporary table is not checked.
  if (!has_columns(s.backup, common) || !has_columns(s.restore, common)) {
    close_all(s);
    return code::column_missing;
  }
  s.opened = true;
  return code::success;
}

int CloseCheckboxTable() {
  auto guard = export_lock();
  selection_state& s = state();
  // This result alone decides whether the files are removed; the other two closes are carried out
  // but not reported.
  const bool backup_closed = s.backup.close() == xbase::code::success;
  s.restore.close();
  s.temp.close();
  s.opened = false;
  if (!backup_closed) return code::close_failed;
  for (const table_definition* d : {&backup_tree_definition(), &restore_tree_definition()}) {
    const std::filesystem::path table = s.folder / d->file;
    for (const char* ext : {".dbf", ".cdx", ".fpt"}) {
      std::filesystem::path file = table;
      file.replace_extension(ext);
      std::error_code ec;
      // remove returns false for a missing file as well as on an error, so either ends the call
      // with failed and leaves the remaining files in place.
      if (!std::filesystem::remove(file, ec)) return code::failed;
    }
  }
  return code::success;
}

// Empties a tree but keeps it open. Rows are first marked deleted, the marks are flushed, pack
// then drops the marked records, and the memo is compacted last. Each stage runs only when the one
// before succeeded, and the return code tells where it stopped.
int ClearTable(int table) {
  auto guard = export_lock();
  tree_table& t = state().tree(table);
  if (!t.is_open()) return code::query_not_made;
  new_table_generation();
  write_lock lock(t);
  if (!lock.held()) return code::query_not_made;
  uint32_t count = 0;
  int rc = t.data().record_count(count);
  // Record numbers start at 1. rc stops the loop at the first failure and carries it to the tests
  // below.
  for (uint32_t r = 1; rc == xbase::code::success && r <= count; ++r)
    if ((rc = t.go(r)) == xbase::code::success) rc = t.data().delete_row();
  if (rc == xbase::code::success) rc = t.data().flush();
  if (rc != xbase::code::success) return code::query_refused;
  if (t.data().pack() != xbase::code::success) return code::pack_failed;
  if (t.data().compact_memo() != xbase::code::success) return code::memo_compress_failed;
  return lock.release() == code::success ? int(code::done) : int(code::unlock_failed);
}

int ClearTempTable(int) {
  auto guard = export_lock();
  selection_state& s = state();
  s.temp.close();
  // With an empty folder the path would be relative to the working directory, and files there
  // would be removed.
  if (s.folder.empty()) return code::failed;
  const std::filesystem::path table = s.folder / temp_table_definition().file;
  for (const char* ext : {".DBF", ".CDX", ".FPT"}) {
    std::filesystem::path file = table;
    file.replace_extension(ext);
    std::error_code ec;
    std::filesystem::remove(file, ec);  // a file already missing is what we want
  }
  return open_temp(s) == code::success ? int(code::done) : int(code::failed);
}

}  // namespace qr::selection
