// Stored totals of the backup selection and the total of the whole selection.

#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "platform/xbase/codes.h"
#include "selection/path_rules.h"
#include "selection/qrselection.h"
#include "selection/row_insert.h"
#include "selection/selection_codes.h"
#include "selection/selection_state.h"

namespace qr::selection {
namespace {

// The running sums of GetFileTotals, and the rows already counted.
struct totals_walk {
  explicit totals_walk(tree_table& table) : t(table) {}
  tree_table& t;
  int64_t added_bytes = 0, added_files = 0, taken_bytes = 0, taken_files = 0;
  std::set<int32_t> counted;
  struct child_count {
    size_t selected = 0;
    bool any_unchecked = false;
  };
  std::map<int32_t, child_count> child_counts;

  void add(const tree_row& r) {
    added_bytes += r.bytes;
    added_files += r.files;
    counted.insert(r.file_id);
  }
  void take(const tree_row& r) {
    taken_bytes += r.bytes;
    taken_files += r.files;
    counted.insert(r.file_id);
  }
  bool read_id(int32_t id, tree_row& row) {
    const uint32_t recno = t.find_id(id);
    return recno != 0 && t.read(recno, row) == xbase::code::success;
  }
  std::vector<tree_row> children(int32_t id) {
    std::vector<tree_row> out;
    t.children(id, out);
    return out;
  }
  // The live children of a row in a state, found through the two tags.
  std::vector<tree_row> children_in(int32_t id, int state) {
    std::vector<uint32_t> rows;
    std::vector<tree_row> out;
    if (t.rows_with_both(tag::parent, id, tag::state, state, rows) == xbase::code::success)
      t.read_all(rows, out);
    std::erase_if(out, [](const tree_row& r) { return r.deleted; });
    return out;
  }
  std::vector<tree_row> rows_in(std::initializer_list<int64_t> states) {
    std::vector<uint32_t> rows;
    std::vector<tree_row> out;
    t.rows_with_any(tag::state, states, rows);
    t.read_each(rows, [&](const tree_row& row) {
      if (row.files > 0 && !row.deleted) out.push_back(row);
      return true;
    });
    return out;
  }

  // Whether the stored totals of a folder above the row, itself added whole (checked, or
  // checked with exclusions), already hold the row: adding the row too would count it twice.
  bool held_by_added_ancestor(const tree_row& r) {
    tree_row a;
    for (int32_t id = r.parent_id, guard = 0; id != 0 && guard < 100000; ++guard) {
      if (!read_id(id, a) ||
          (a.state != check::checked && a.state != check::partly_with_entry))
        return false;
      if (a.files > 0) return true;
      id = a.parent_id;
    }
    return false;
  }

  // A checked row with stored totals, counted by itself or through its parent.
  void count_checked(const tree_row& r) {
    tree_row p;
    if (r.parent_id == 0 || !read_id(r.parent_id, p) || p.state == check::checked ||
        p.state == check::partly_with_entry) {
      if (held_by_added_ancestor(r))
        counted.insert(r.file_id);
      else
        add(r);
      return;
    }
    if (p.state != check::partly_without_entry || counted.count(p.file_id)) return;
    if (p.subitems == 0) {
      p.subitems = count_folder_entries(t.trimmed(file_pth));
      update_row(t, p.recno, {{subitems, p.subitems}});
    }
    // Each folder's children are counted once, however many of them are checked.
    auto [at, fresh] = child_counts.try_emplace(p.file_id);
    if (fresh)
      for (const tree_row& k : children(p.file_id)) {
        at->second.any_unchecked |= k.state == check::unchecked;
        at->second.selected += k.state != check::unchecked;
      }
    const size_t selected = at->second.selected;
    const bool any_unchecked = at->second.any_unchecked;
    // Every entry of the folder on disk is a selected row: the folder's own totals hold.
    if (!any_unchecked && selected != 0 && int64_t(selected) == p.subitems) {
      add(p);
      counted.insert(r.file_id);
    } else {
      add(r);
    }
  }

  // An unchecked row below a folder checked with exclusions is taken off that folder's
  // totals, when the folder's totals were stored.
  void count_unchecked(const tree_row& x) {
    for (int32_t id = x.parent_id, guard = 0; id != 0 && guard < 100000; ++guard) {
      tree_row a;
      if (!read_id(id, a) || a.state != check::partly_with_entry) break;
      if (a.parent_id == 0 || a.bytes != 0) {
        if (a.bytes > 0) take(x);
        break;
      }
      id = a.parent_id;
    }
    counted.insert(x.file_id);
  }
};

}  // namespace

int UpdateFileTotals(const char* path, int64_t bytes_in, int64_t files_in, int fileType,
                     int table) {
  auto guard = export_lock();
  tree_table& t = state().tree(table);
  const uint32_t recno = t.is_open() ? t.find_path(text_of(path), false, fileType) : 0;
  if (recno == 0) return code::failed;
  return update_row(t, recno, {{bytes, bytes_in}, {files, files_in}}) == code::success
             ? int(code::done)
             : int(code::unlock_failed);
}

int GetFileStatistics(const char* path, int64_t& files_out, int64_t& bytes_out, bool replace,
                      int table) {
  auto guard = export_lock();
  tree_table& t = state().tree(table);
  tree_row row;
  const uint32_t recno = t.is_open() ? t.find_path(text_of(path)) : 0;
  if (recno == 0 || t.read(recno, row) != xbase::code::success) return code::none;
  files_out = replace ? row.files : files_out + row.files;
  bytes_out = replace ? row.bytes : bytes_out + row.bytes;
  return code::done;
}

int GetFileTotals(int64_t& bytes_out, int64_t& files_out, int table) {
  auto guard = export_lock();
  tree_table& t = state().tree(table);
  if (!t.is_open()) return code::query_not_made;
  totals_walk w(t);
  for (const tree_row& r : w.rows_in({check::checked})) w.count_checked(r);
  for (const tree_row& x : w.rows_in({check::partly_with_entry, check::unchecked})) {
    if (x.state == check::partly_with_entry) {
      w.add(x);
      for (const tree_row& k : w.children_in(x.file_id, check::unchecked))
        if (k.files > 0 && !w.counted.count(k.file_id)) w.take(k);
    } else if (!w.counted.count(x.file_id)) {
      w.count_unchecked(x);
    }
  }
  bytes_out = w.added_bytes - w.taken_bytes;
  files_out = w.added_files - w.taken_files;
  return code::done;
}

int ClearFilesAndBytes(int table) {
  auto guard = export_lock();
  tree_table& t = state().tree(table);
  if (!t.is_open()) return code::query_not_made;
  uint32_t count = 0;
  t.data().record_count(count);
  std::vector<uint32_t> all(count), rows;
  for (uint32_t r = 1; r <= count; ++r) all[r - 1] = r;
  t.read_each(all, [&](const tree_row& row) {
    if (row.bytes > 0 || row.files > 0) rows.push_back(row.recno);
    return true;
  });
  return update_rows(t, rows, {{bytes, 0}, {files, 0}}) == code::success ? int(code::done)
                                                                       : int(code::query_refused);
}

}  // namespace qr::selection
