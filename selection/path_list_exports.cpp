// The enumerations that give a job its paths, and the smaller ones over partly selected
// folders.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/xbase/codes.h"
#include "selection/path_lists.h"
#include "selection/path_rules.h"
#include "selection/qrselection.h"
#include "selection/restore_catalogue.h"
#include "selection/selection_codes.h"
#include "selection/selection_state.h"

namespace qr::selection {
namespace {

// A walk over job paths: the rows with their exclusion flags (and media positions).
struct path_walk {
  bool active = false;
  // Stamped when the walk is made or reset. OpenCheckboxTable and ClearTable call
  // new_table_generation, so a walk with an older stamp is not continued with record numbers of
  // the former contents.
  uint64_t generation = table_generation();
  int table = 0;
  std::vector<job_path> rows;
  // Parallel to rows once restore_totals has run; empty in a walk built by GetPathsForBkp or
  // GetPathsForRestore2.
  std::vector<std::pair<int, uint32_t>> positions;  // sequence, offset
  size_t at = 0;

  void reset() { *this = path_walk(); }
};

// GetRestoreTotals prepares the walk GetPathsForRestore hands out; GetPathsForRestore2 has the
// same place, so only one of them is in progress at a time.
path_walk& restore_walk() {
  // Kept per thread: GetRestoreTotals and the calls that hand out its paths must come from the
  // same thread.
  thread_local path_walk w;
  return w;
}

// The path a job names for a row: a share root by its name, which holds the share.
std::string job_path_text(tree_table& t) {
  const std::string name = t.trimmed(file_name);
  return !name.empty() && name.front() == '\\' ? name : t.trimmed(file_pth);
}

// Hands out the row at w.at and moves on. The position moves before the read, so after
// advance_failed the next call goes on with the following row. At the end the walk is reset, and
// the call after that can begin a new one.
int next_path(path_walk& w, std::string& path, int& exclude, int64_t& files, int64_t& bytes,
              int32_t* handle) {
  tree_table& t = state().tree(w.table);
  while (w.at < w.rows.size()) {
    const job_path& p = w.rows[w.at++];
    tree_row row;
    if (t.read(p.recno, row) != xbase::code::success) return code::advance_failed;
    path = job_path_text(t);
    exclude = p.exclude ? 1 : 0;
    files = row.files;
    bytes = row.bytes;
    if (handle) *handle = int32_t(row.tree_item);
    return code::found;
  }
  w.reset();
  return code::none;
}

// Rows of the tree whose numbers pass the test, in record order, from the rows of a state.
template <typename Test>
std::vector<uint32_t> rows_in(tree_table& t, std::initializer_list<int64_t> states, Test test) {
  std::vector<uint32_t> rows, out;
  // A failed lookup gives an empty list, the same as no matching rows.
  if (t.rows_with_any(tag::state, states, rows) != xbase::code::success) return out;
  for (uint32_t recno : rows) {
    tree_row row;
    if (t.read(recno, row) == xbase::code::success && !t.data().deleted() && test(row))
      out.push_back(recno);
  }
  return out;
}

// True for an empty tree too, and a top-level row that cannot be read does not count against it.
bool all_roots_checked(tree_table& t) {
  std::vector<uint32_t> tops;
  t.rows_with(tag::parent, 0, tops);
  for (uint32_t recno : tops) {
    tree_row row;
    if (t.read(recno, row) == xbase::code::success && row.state != check::checked) return false;
  }
  return true;
}

// The row must be the table's current record: file_type comes from row, but the path is read from
// the record itself. Either can decide, so a special item with an ordinary type is still known by
// its bare name.
bool is_plugin_row(tree_table& t, const tree_row& row) {
  if (row.file_type != kind::ordinary) return true;
  const std::string p = t.trimmed(file_pth);
  for (const char* name : {"System State", "Exchange", "Program Database"})
    if (equal_ignoring_case(p, name)) return true;
  return false;
}

// Sums the restore selection and finds each path's media position.
int restore_totals(tree_table& t, restore_catalogue& cat, std::string_view job, path_walk& w,
                   uint32_t& files, uint32_t& bytes) {
  bool plugin_counted = false;
  for (const job_path& p : w.rows) {
    tree_row row;
    if (t.read(p.recno, row) != xbase::code::success) return code::failed;
    const std::string path = t.trimmed(file_pth);
    uint32_t offset = 0;
    int sequence = 0;
    if (is_plugin_row(t, row)) {
      // The job's plug-in items count once, however many plug-in rows are selected.
      if (!plugin_counted) {
        uint32_t count = 0, size = 0;
        if (cat.plugin_totals(job, count, size) < 0) return code::failed;
        files += count;
        bytes += size;
        plugin_counted = true;
      }
      if (cat.plugin_position(path, offset, sequence) < 0) return code::failed;
    } else {
      // An exclusion takes its totals off those of the folder around it. Rows come in record
      // order, so it may come first: 0 - 30 files wraps to 4294967266, and adding the folder's 100
      // wraps back to 70.
      const bool add = !p.exclude;
      uint32_t count = 0, size = 0;
      if (row.folder()) {
        if (cat.folder_totals(path, job, count, size) < 0) return code::failed;
      } else {
        count = 1;
      }
      bool file = false;
      uint32_t item_size = 0;
      if (cat.item(path, job, file, offset, sequence, item_size) < 0) return code::failed;
      if (file) size += item_size;
      // The counters are unsigned and wrap, as their callers expect.
      files = add ? files + count : files - count;
      bytes = add ? bytes + size : bytes - size;
    }
    // One position for each row, plug-in or not: GetRestoreTotals indexes rows and positions with
    // the same numbers.
    w.positions.push_back({sequence, offset});
  }
  return code::done;
}

}  // namespace

int GetPathsForBkp(std::string& path, int32_t& hTreeItem, int& exclude, int64_t& files,
                   int64_t& bytes) {
  auto guard = export_lock();
  thread_local path_walk w;
  // The list is built on the first call, after the last walk ended, or when the table generation
  // has changed; other calls just take the next row. active is set after job_paths succeeds, so a
  // failed build is tried again.
  if (!w.active || w.generation != table_generation()) {
    w.reset();
    tree_table& t = state().backup;
    if (!t.is_open()) return code::query_not_made;
    if (job_paths(t, false, true, w.rows) != code::success) return code::query_not_made;
    w.active = true;
    w.table = 0;
  }
  return next_path(w, path, exclude, files, bytes, &hTreeItem);
}

int GetPathsForRestore2(const char*, std::string& path, int& exclude, int64_t& files,
                        int64_t& bytes) {
  auto guard = export_lock();
  // A walk GetRestoreTotals has prepared is carried on here in its media order; without one the
  // rows are listed in record order and without positions.
  path_walk& w = restore_walk();
  if (!w.active || w.generation != table_generation()) {
    w.reset();
    tree_table& t = state().restore;
    if (!t.is_open()) return code::query_not_made;
    if (job_paths(t, true, true, w.rows) != code::success) return code::query_not_made;
    w.active = true;
    w.table = 1;
  }
  return next_path(w, path, exclude, files, bytes, nullptr);
}

int GetRestoreTotals(const char* jobKey, uint32_t& files, uint32_t& bytes) {
  auto guard = export_lock();
  tree_table& t = state().restore;
  path_walk& w = restore_walk();
  w.reset();
  files = 0;
  bytes = 0;
  if (!t.is_open()) return code::query_not_made;
  // When every top-level row is checked, those rows alone describe the job and the partial states
  // are not searched.
  if (job_paths(t, true, !all_roots_checked(t), w.rows) != code::success)
    return code::query_not_made;
  w.table = 1;
  // Nothing selected needs no catalogue: the totals stay 0 and the next GetPathsForRestore returns
  // none.
  if (w.rows.empty()) {
    w.active = true;
    return code::done;
  }
  restore_catalogue* cat = catalogue_for_restore();
  const int rc = cat ? restore_totals(t, *cat, jobKey ? jobKey : "", w, files, bytes)
                     : int(code::failed);
  if (rc != code::done) {
    w.reset();
    return code::failed;
  }
  // Media order: by sequence, then offset; ties keep record order.
  std::vector<size_t> order(w.rows.size());
  // Indices are sorted instead of the rows, so that rows and positions can be moved by the same
  // order. Positions (2,0), (1,500), (1,20) give the order 2, 1, 0.
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return w.positions[a] < w.positions[b]; });
  path_walk sorted = w;
  for (size_t i = 0; i < order.size(); ++i) {
    sorted.rows[i] = w.rows[order[i]];
    sorted.positions[i] = w.positions[order[i]];
    // The position is stored in the row's seq_no and offset columns as well; GetPathsForRestore
    // sets them back to 0 when the walk ends.
    update_row(t, sorted.rows[i].recno,
               {{seq_no, sorted.positions[i].first}, {offset, sorted.positions[i].second}});
  }
  w = std::move(sorted);
  w.active = true;
  return code::done;
}

// Never builds a walk: GetRestoreTotals must come first. After the last path one more call is
// needed, which clears the columns and returns none.
int GetPathsForRestore(std::string& path, int& exclude, int& sequence, uint32_t& offset_out) {
  auto guard = export_lock();
  path_walk& w = restore_walk();
  tree_table& t = state().restore;
  if (w.active && w.generation == table_generation() && w.at < w.rows.size()) {
    // Saved because next_path moves w.at, while the position belongs to the row handed out.
    const size_t i = w.at;
    int64_t files = 0, bytes = 0;
    const int rc = next_path(w, path, exclude, files, bytes, nullptr);
    // In a walk GetPathsForRestore2 built there are no positions, and sequence and offset_out keep
    // the caller's values.
    if (rc == code::found && i < w.positions.size()) {
      sequence = w.positions[i].first;
      offset_out = w.positions[i].second;
    }
    return rc;
  }
  // The end: the positions are cleared for the next walk.
  std::vector<uint32_t> rows;
  for (const job_path& p : w.rows) rows.push_back(p.recno);
  if (t.is_open()) update_rows(t, rows, {{seq_no, 0}, {offset, 0}, {incl_ind, 0}, {excl_ind, 0}});
  w.reset();
  return code::none;
}

int GetInclAndExclPaths(int parentId, int parentState, std::string& path, int table) {
  auto guard = export_lock();
  thread_local enumeration e;
  // parentId, parentState and table are read only by the call that starts the enumeration; while
  // it runs, later calls continue the same list whatever they pass.
  if (!e.running()) {
    tree_table& t = state().tree(table);
    if (!t.is_open()) return code::query_not_made;
    const int wanted = parentState == check::partly_with_entry ? check::checked : check::unchecked;
    std::vector<uint32_t> rows, out;
    t.rows_with(tag::parent, parentId, rows);
    for (uint32_t recno : rows) {
      tree_row row;
      if (t.read(recno, row) == xbase::code::success && row.folder() && row.state == wanted)
        out.push_back(recno);
    }
    e.start(table, std::move(out));
  }
  tree_row row;
  if (next_row(e, row) == 0) return code::none;
  // The path comes from the table the enumeration was started on, which need not be the table
  // passed now.
  path = state().tree(e.table).text(file_pth);
  return code::found;
}

int GetMarkedChildPaths(uint32_t hTreeItem, std::string& path, int table) {
  auto guard = export_lock();
  thread_local enumeration e;
  if (!e.running()) {
    tree_table& t = state().tree(table);
    tree_row parent;
    const uint32_t recno = t.is_open() ? t.find_handle(hTreeItem) : 0;
    if (recno == 0 || t.read(recno, parent) != xbase::code::success) return code::none;
    std::vector<uint32_t> rows, out;
    t.rows_with(tag::parent, parent.file_id, rows);
    for (uint32_t r : rows) {
      tree_row row;
      if (t.read(r, row) != xbase::code::success) continue;
      // Under a parent checked with exclusions the listed children are those not checked; under
      // other parents, those in a state above unchecked.
      const bool listed = parent.state == check::partly_with_entry ? row.state != check::checked
                                                                   : row.state > check::unchecked;
      if (listed) out.push_back(r);
    }
    e.start(table, std::move(out));
  }
  tree_row row;
  if (next_row(e, row) == 0) return code::none;
  path = state().tree(e.table).text(file_pth);
  return code::found;
}

int GetPartialInclAndExclFileIDs(int& fileId, int& cbState, int table) {
  auto guard = export_lock();
  thread_local enumeration e;
  if (!e.running()) {
    tree_table& t = state().tree(table);
    if (!t.is_open()) return code::query_not_made;
    e.start(table, rows_in(t, {check::partly_with_entry, check::partly_without_entry},
                           [](const tree_row&) { return true; }));
  }
  tree_row row;
  if (next_row(e, row) == 0) return code::none;
  fileId = row.file_id;
  cbState = row.state;
  return code::found;
}

int GetPartialIncludeHTreeItems(uint32_t& hTreeItem, int table) {
  auto guard = export_lock();
  thread_local enumeration e;
  if (!e.running()) {
    tree_table& t = state().tree(table);
    if (!t.is_open()) return code::query_not_made;
    e.start(table, rows_in(t, {check::partly_without_entry}, [](const tree_row&) { return true; }));
  }
  tree_row row;
  if (next_row(e, row) == 0) return code::none;
  hTreeItem = row.tree_item;
  return code::found;
}

int GetDirectoryHTreeItems(uint32_t& hTreeItem, uint32_t& aliasItem, int checkedFolders,
                           int table) {
  auto guard = export_lock();
  thread_local enumeration e;
  if (!e.running()) {
    tree_table& t = state().tree(table);
    if (!t.is_open()) return code::query_not_made;
    // Checked rows are picked by dirbkp, so a checked folder that propagate_down gave entry 0 is
    // left out. propagate_down sets dirbkp to 0 on unchecked folders, so there the folder test is
    // used instead.
    if (checkedFolders)
      e.start(table, rows_in(t, {check::checked}, [](const tree_row& r) {
                return r.dirbkp == 1 && r.file_type == kind::ordinary;
              }));
    else
      e.start(table, rows_in(t, {check::unchecked}, [](const tree_row& r) {
                return r.folder() && r.file_type == kind::ordinary;
              }));
  }
  tree_row row;
  if (next_row(e, row) == 0) return code::none;
  hTreeItem = row.tree_item;
  aliasItem = row.alias_item;
  return code::found;
}

}  // namespace qr::selection
