#include "selection/path_lists.h"

#include <algorithm>
#include <map>

#include "platform/xbase/codes.h"
#include "selection/selection_codes.h"

namespace qr::selection {
namespace {

struct builder {
  tree_table& t;
  std::map<uint32_t, bool> marks;  // recno -> exclusion; the first mark of a row holds
  std::map<int32_t, bool> covered_ids;

  void mark(uint32_t recno, bool exclude) { marks.emplace(recno, exclude); }

  // The children of a row with their states.
  std::vector<tree_row> children(int32_t id) {
    std::vector<tree_row> out;
    t.children(id, out);
    return out;
  }

  // Marks the live children of a row that are in a state. A folder of many files usually has
  // few of them so: they are found through the two tags, without reading the others.
  void mark_children_in(int32_t id, int state, bool exclude) {
    std::vector<uint32_t> rows;
    std::vector<tree_row> found;
    if (t.rows_with_both(tag::parent, id, tag::state, state, rows) != xbase::code::success ||
        t.read_all(rows, found) != xbase::code::success)
      return;
    for (const tree_row& c : found)
      if (!c.deleted && c.state == state) mark(c.recno, exclude);
  }

  int state_of(int32_t id, int32_t& parent) {
    tree_row row;
    const uint32_t recno = t.find_id(id);
    if (recno == 0 || t.read(recno, row) != xbase::code::success) return -1;
    parent = row.parent_id;
    return row.state;
  }

  // Whether an ancestor's inclusion takes in the row: its nearest ancestor that is not
  // partly selected without its entry is checked, or checked with exclusions.
  bool covered(int32_t parent_id) {
    for (int32_t id = parent_id, guard = 0; id != 0 && guard < 100000; ++guard) {
      int32_t up = 0;
      const int s = state_of(id, up);
      if (s == check::checked || s == check::partly_with_entry) return true;
      if (s != check::partly_without_entry) return false;
      id = up;
    }
    return false;
  }
};

}  // namespace

int job_paths(tree_table& t, bool restore, bool partial, std::vector<job_path>& out) {
  out.clear();
  builder b{t, {}, {}};
  std::vector<uint32_t> rows;
  if (partial) {
    if (t.rows_with(tag::state, check::partly_with_entry, rows) != xbase::code::success)
      return code::query_not_made;
    std::vector<tree_row> found;
    t.read_all(rows, found);
    for (const tree_row& x : found) {
      int32_t unused = 0;
      if (x.parent_id == 0 || b.state_of(x.parent_id, unused) != check::partly_with_entry)
        b.mark(x.recno, false);
      b.mark_children_in(x.file_id, check::unchecked, true);
    }
    const int rc = restore ? t.rows_with_any(tag::state, {check::partly_without_entry,
                                                           check::not_selectable},
                                             rows)
                           : t.rows_with(tag::state, check::partly_without_entry, rows);
    if (rc != xbase::code::success) return code::query_not_made;
    t.read_all(rows, found);
    for (const tree_row& y : found) {
      const bool narrowed = y.state == check::partly_without_entry && b.covered(y.parent_id);
      b.mark_children_in(y.file_id, check::checked, false);
      if (narrowed) b.mark_children_in(y.file_id, check::unchecked, true);
    }
  }
  for (const tree_row& top : b.children(0))
    if (top.state == check::checked) b.mark(top.recno, false);
  for (const auto& [recno, exclude] : b.marks) out.push_back({recno, exclude});
  return code::success;
}

}  // namespace qr::selection
