#include "selection/row_insert.h"

#include <string>
#include <vector>

#include "foundation/unistr.h"
#include "platform/fs/enumeration.h"
#include "platform/fs/file_attributes.h"
#include "platform/xbase/codes.h"
#include "selection/hold_rows.h"
#include "selection/path_rules.h"
#include "selection/selection_codes.h"
#include "selection/selection_state.h"

namespace qr::selection {
namespace {

struct network_root {
  uint32_t recno = 0;  // 0: no share-root row
  int32_t id = 0;
  std::string path, name;
};

// Whether `prefix` begins `path` at a component boundary, ignoring case.
bool begins_at_component(std::string_view path, std::string_view prefix) {
  return !prefix.empty() && starts_ignoring_case(path, prefix) &&
         (path.size() == prefix.size() || path[prefix.size()] == '\\');
}

// The top-level row standing for the share that holds a network path.
network_root find_network_root(tree_table& t, std::string_view path) {
  network_root root;
  std::vector<uint32_t> tops;
  if (t.rows_with(tag::parent, 0, tops) != xbase::code::success) return root;
  for (uint32_t recno : tops) {
    if (t.go(recno) != xbase::code::success || t.data().deleted()) continue;
    const std::string p = t.text(file_pth);
    const std::string n = t.trimmed(file_name);
    if ((is_network(p) && begins_at_component(path, p)) ||
        (is_network(n) && begins_at_component(path, n))) {
      root.recno = recno;
      root.id = int32_t(t.integer(file_id));
      root.path = p;
      root.name = n;
      return root;
    }
  }
  return root;
}

std::string name_of(tree_table& t, std::string_view path) {
  if (is_network(path)) {
    const network_root root = find_network_root(t, path);
    if (root.recno == 0 || root.path.size() >= path.size()) return std::string(path);
  }
  return std::string(leaf_of(path));
}

bool is_root(tree_table& t, std::string_view name, std::string_view path) {
  if (name.find(':') != std::string_view::npos) return true;
  if (!is_network(path)) return false;
  const network_root root = find_network_root(t, path);
  return root.recno == 0 || root.path.size() == path.size();
}

// A new row's columns; those not given stay blank (read as 0).
struct new_row {
  std::string name;
  std::string_view path;
  int32_t parent_id = 0;
  int file_ind = 0;
  bool blank_state = false;  // the wanted state "partly, with entry" leaves these blank
  int state = check::unchecked;
  int change = 0;
  int dirbkp = 0;
  int init = 0;
  uint32_t tree_item = 0;
  int32_t list_item = -1;
  int file_type = 0;
  int64_t bytes = 0, files = 0;
  int dr = 0;
  bool marks = true;  // the zero marks are written (a stand-alone row leaves the rest blank)
};

struct parent_info {
  int32_t id = 0;
  int state = 0;
  int64_t bytes = 0, files = 0;
};

// The desktop program adds a folder's rows one call after another, under one hold of the
// table lock (insert_batch). While that hold lasts nothing but additions changes the table,
// and additions change no row's identifier, path, type, state or totals: the parent found for
// one row serves the next rows of the same folder, the largest FILE_ID is the one last given,
// and the rows added or read are compared by path in memory. Looking these up again for each
// row was most of the cost of adding a large folder.
struct addition_memo {
  uint64_t hold = 0;
  const tree_table* table = nullptr;
  bool largest_known = false;
  int32_t largest = 0;
  std::string parent_path;  // empty: no parent remembered
  parent_info parent;
  hold_rows seen;

  // Whether what is remembered still holds; forgets it when not.
  bool holds(const tree_table& t) {
    const uint64_t now = state().batch.hold_serial();
    if (now != 0 && now == hold && &t == table) return true;
    *this = addition_memo();
    hold = now;
    table = &t;
    return false;
  }
};

addition_memo& memo() {
  static addition_memo m;
  return m;
}

// The rows added or read in the present hold of the table's lock; null when none is held.
hold_rows* held_rows(const tree_table& t) {
  addition_memo& m = memo();
  return m.holds(t) ? &m.seen : nullptr;
}

// Appends the row under the table lock, its FILE_ID taken under the same lock.
int append_row(tree_table& t, const new_row& r) {
  write_lock lock(t);
  if (!lock.held()) return code::unlock_failed;
  addition_memo& m = memo();
  int32_t largest = 0;
  int rc = xbase::code::success;
  if (m.holds(t) && m.largest_known)
    largest = m.largest;
  else
    rc = t.largest_id(largest);
  // A new row of the remembered parent's path could be the one its lookup finds now.
  if (!m.parent_path.empty() && equal_ignoring_case(r.path, m.parent_path)) m.parent_path.clear();
  m.largest_known = false;
  if (rc == xbase::code::success) rc = t.data().append_start();
  auto put = [&](int c, int64_t v) {
    if (rc == xbase::code::success) rc = t.set(c, v);
  };
  put(file_id, int64_t(largest) + 1);
  if (rc == xbase::code::success) rc = t.set_text(file_name, r.name);
  if (rc == xbase::code::success && t.set_text(file_pth, r.path) != xbase::code::success)
    rc = code::memo_store_failed;
  put(prv_fileid, r.parent_id);
  put(file_ind, r.file_ind);
  if (!r.blank_state) {
    put(cb_state, r.state);
    put(change_ind, r.change);
    put(dirbkp_ind, r.dirbkp);
  }
  put(init_ind, r.init);
  put(h_treeitem, r.tree_item);
  put(i_listitem, r.list_item);
  put(hash, path_hash(r.path));
  if (r.marks) {
    for (int c : {chk_id_ind, compl_ind, delete_ind, excl_ind, incl_ind, apply_ind, find_iitem,
                  subitems, aliashitem, seq_no, offset})
      put(c, 0);
    put(file_type, r.file_type);
    put(bytes, r.bytes);
    put(files, r.files);
    put(dr_ind, r.dr);
  }
  if (rc == xbase::code::success) rc = t.data().append();
  if (rc != xbase::code::success) t.data().discard();
  if (rc == xbase::code::success) {
    m.largest_known = true;
    m.largest = largest + 1;
    if (m.holds(t)) m.seen.added(t.data().recno(), r.path, int(t.integer(file_type)));
  }
  const int released = lock.release();
  if (rc == code::memo_store_failed) return rc;
  return rc != xbase::code::success ? int(code::unlock_failed) : released;
}

int add_folder_row(tree_table& t, std::string_view path, const insert_request& r);

// The parent row of a new row (current afterwards), with missing ancestors added; 0 for a
// path that has no parent.
uint32_t parent_row(tree_table& t, std::string_view path) {
  const std::string_view parent = parent_of(path);
  if (parent.empty()) return 0;
  if (is_network(path)) {
    const network_root root = find_network_root(t, path);
    if (root.recno != 0 && starts_ignoring_case(root.name, parent)) {
      t.go(root.recno);
      return root.recno;
    }
  }
  uint32_t recno = t.find_path(parent, false, -1, held_rows(t));
  if (recno == 0) {
    insert_request ancestor;
    ancestor.folder = true;
    ancestor.path = parent;
    add_folder_row(t, parent, ancestor);
    recno = t.find_path(parent, false, -1, held_rows(t));
  }
  if (recno != 0) t.go(recno);
  return recno;
}

parent_info read_parent(tree_table& t, uint32_t recno) {
  parent_info p;
  if (recno == 0) return p;
  tree_row row;
  if (t.read(recno, row) != xbase::code::success) return p;
  return {row.file_id, row.state, row.bytes, row.files};
}

int add_folder_row(tree_table& t, std::string_view path, const insert_request& r) {
  new_row row;
  row.name = name_of(t, path);
  row.path = path;
  row.file_ind = 0;
  row.init = r.init_ind;
  row.tree_item = r.tree_item;
  row.list_item = r.list_item;
  parent_info parent;
  if (!is_root(t, row.name, path)) parent = read_parent(t, parent_row(t, path));
  row.parent_id = parent.id;
  if (r.only_child) {
    row.bytes = parent.bytes;
    row.files = parent.files;
  }
  if (r.wanted == check::partly_with_entry) {
    row.blank_state = true;
  } else if (r.not_selectable) {
    row.state = check::not_selectable;
    row.change = 1;
  } else if (parent.state == check::checked) {
    row.state = check::checked;
    row.change = 1;
    row.dirbkp = 1;
  } else {
    row.state = r.wanted;
    row.dirbkp = r.wanted == check::checked ? 1 : 0;
  }
  return append_row(t, row);
}

int add_file_row(tree_table& t, const insert_request& r, bool restore) {
  new_row row;
  row.name = name_of(t, r.path);
  row.path = r.path;
  row.file_ind = 1;
  row.tree_item = r.tree_item;
  row.list_item = r.list_item;
  addition_memo& m = memo();
  const std::string_view parent_path = parent_of(r.path);
  parent_info parent;
  if (m.holds(t) && !m.parent_path.empty() && m.parent_path == parent_path && !is_network(r.path)) {
    parent = m.parent;
  } else {
    const uint32_t parent_recno = parent_row(t, r.path);
    if (parent_recno == 0)
      return is_network(r.path) ? int(code::failed) : int(code::file_parent_unknown);
    parent = read_parent(t, parent_recno);
    if (m.holds(t)) {
      m.parent_path.assign(parent_path);
      m.parent = parent;
    }
  }
  row.parent_id = parent.id;
  if (r.only_child && !restore) {
    row.bytes = parent.bytes;
    row.files = parent.files;
  }
  if (r.wanted == check::partly_with_entry) {
    row.blank_state = true;
  } else {
    row.state = parent.state == check::checked ? check::checked : r.wanted;
    row.change = parent.state == check::checked ? 1 : 0;
  }
  return append_row(t, row);
}

int add_standalone_row(tree_table& t, const insert_request& r, int& state_out) {
  new_row row;
  row.name = std::string(r.path);
  row.path = r.path;
  row.state = r.not_selectable ? check::not_selectable : check::unchecked;
  row.init = r.init_ind;
  row.tree_item = r.tree_item;
  row.list_item = r.list_item;
  row.marks = false;
  state_out = row.state;
  return append_row(t, row);
}

int insert_special(tree_table& t, const insert_request& r, int& state_out) {
  if (uint32_t found = t.find_path(r.path, false, r.file_type, held_rows(t)); found != 0) {
    state_out = int(t.integer(cb_state));
    update_row(t, found, {{h_treeitem, r.tree_item}, {i_listitem, r.list_item}});
    return code::found;
  }
  new_row row;
  row.name = std::string(r.path);
  row.path = r.path;
  row.file_type = r.file_type;
  row.state = r.not_selectable ? check::not_selectable : check::unchecked;
  row.init = r.init_ind;
  row.tree_item = r.tree_item;
  row.list_item = r.list_item;
  row.dr = t.has_alias() ? 1 : 0;  // the backup tree's special rows belong to the DR set
  if (!r.folder) {
    std::vector<uint32_t> tops;
    t.rows_with(tag::parent, 0, tops);
    uint32_t root = 0;
    for (uint32_t recno : tops) {
      tree_row top;
      if (t.read(recno, top) == xbase::code::success && top.file_type == kind::system_state &&
          top.folder()) {
        root = recno;
        row.parent_id = top.file_id;
        break;
      }
    }
    if (root == 0) return code::failed;
    row.file_ind = 1;
  }
  state_out = row.state;
  append_row(t, row);
  return code::found;
}

void update_existing(tree_table& t, uint32_t recno, const insert_request& r) {
  tree_row row;
  if (t.read(recno, row) != xbase::code::success) return;
  if (row.tree_item != 0) {
    if (t.has_alias() && r.tree_item != 0 && r.tree_item != row.tree_item && row.alias_item == 0)
      update_row(t, recno, {{aliashitem, r.tree_item}, {change_ind, 1}});
  } else if (r.tree_item != 0) {
    update_row(t, recno, {{h_treeitem, r.tree_item}, {change_ind, 1}});
  }
  if (r.list_item >= 0) update_row(t, recno, {{i_listitem, r.list_item}, {change_ind, 1}});
  if (r.mark_children) {
    std::vector<uint32_t> children;
    if (t.rows_with(tag::parent, row.file_id, children) == xbase::code::success)
      update_rows(t, children, {{change_ind, 1}, {find_iitem, 1}});
  }
}

}  // namespace

int insert_row(tree_table& t, const insert_request& r, int& state_out) {
  if (!t.is_open()) return code::query_not_made;
  if (r.file_type == kind::system_state || r.file_type == kind::program_database)
    return insert_special(t, r, state_out);
  if (r.list_item == 0) {
    std::vector<uint32_t> listed;
    if (t.rows_without(tag::list_item, -1, listed) != xbase::code::success)
      return code::query_refused;
    update_rows(t, listed, {{i_listitem, -1}});
  }
  if (uint32_t existing = t.find_path(r.path, true, -1, held_rows(t)); existing != 0) {
    update_existing(t, existing, r);
    return code::none;
  }
  if (r.standalone)
    add_standalone_row(t, r, state_out);
  else if (r.folder)
    add_folder_row(t, r.path, r);
  else
    add_file_row(t, r, !t.has_alias());
  return code::found;
}

namespace {

// The entries of a folder other than . and ..; false when it cannot be listed.
bool list_folder(std::string_view folder, std::vector<fs::find_entry>& entries) {
  entries.clear();
  const std::string pattern = std::string(folder) + "\\*.*";
  if (fs::find_files(unistr(pattern.c_str()).view(), entries) != fs::ok) return false;
  std::erase_if(entries, [](const fs::find_entry& e) { return e.name == u"." || e.name == u".."; });
  return true;
}

}  // namespace

void add_children_from_disk(tree_table& t, std::string_view folder, bool checked) {
  std::vector<fs::find_entry> entries;
  if (!list_folder(folder, entries)) return;
  write_lock lock(t);
  for (const fs::find_entry& e : entries) {
    const std::string path = std::string(folder) + "\\" + unistr(std::u16string_view(e.name)).utf8();
    insert_request r;
    r.path = path;
    r.folder = (e.status.attributes & fs::attr_directory) != 0;
    r.wanted = checked ? check::checked : check::unchecked;
    int ignored = 0;
    insert_row(t, r, ignored);
  }
}

int64_t count_folder_entries(std::string_view folder) {
  std::vector<fs::find_entry> entries;
  return list_folder(folder, entries) ? int64_t(entries.size()) : 0;
}

}  // namespace qr::selection
