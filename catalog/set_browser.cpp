/*
 * Turns the parent identifiers of a set's version rows into sorted listings for a tree view, and
 * answers two questions about single paths. A call to next takes an entry from the slot of its
 * kind; when the slot is empty, or was filled for another job or folder, build fills it first. The
 * tree and contents listings go through browsed_children, which filters, joins and sorts, while
 * common_paths walks down from the top rows itself and also sets the two family flags. Both tables
 * must be open before anything is read.
 */
#include "catalog/set_browser.h"

#include <algorithm>
#include <set>

#include "catalog/catalog_codes.h"
#include "catalog/column_text.h"
#include "catalog/file_recorder.h"
#include "catalog/index_rows.h"
#include "catalog/path_text.h"
#include "catalog/set_queries.h"
#include "catalog/table_definitions.h"

namespace qr::catalog {
namespace {

constexpr std::string_view system_state_root = "System State";

bool browsed_family(int type) {
  return type == family::file_system || type == family::system_state || type == family::other_root;
}

// Folds ASCII letters only; other bytes stay as they are and sort after the ASCII ones.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

// Joins a FileVersions.dbf row with its BKPFILES.DBF row; false when that row is missing.
bool join(catalog_table& files, const version_entry& v, browse_entry& e) {
  // This moves the files table to the item's row, and the reads below depend on that position.
  // Size, time and attributes come from the version row instead, since they belong to the set.
  if (!go_to_files_row(files, v.file_id)) return false;
  e.name = files.trimmed(files::file_name);
  e.path = files.trimmed(files::file_pth);
  e.file_id = v.file_id;
  e.file_ind = int(files.integer(files::file_ind));
  e.file_type = int(files.integer(files::file_type));
  e.version_ind = v.file_ind;
  e.nonselect = v.nonselect;
  e.attrib = v.attrib;
  e.icon = v.icon;
  e.time = v.time;
  e.size = v.size;
  return true;
}

// Whether a folder has subfolders of the file system.
bool has_subfolders(catalog_table& versions, uint32_t id, std::string_view key) {
  std::vector<version_entry> children;
  children_of(versions, id, key, children);
  return std::any_of(children.begin(), children.end(), [](const version_entry& c) {
    return c.file_ind == 0 && c.file_type == family::file_system;
  });
}

// The children of `parent` of the browsed families (only folders when `folders_only`), joined,
// in the order `before` gives (ties in tag order).
template <typename Order>
std::vector<browse_entry> browsed_children(FileIndexTables& index, uint32_t parent,
                                           std::string_view key, bool folders_only, Order before) {
  std::vector<version_entry> rows;
  // The family and folder tests come before the join, so rows that cannot be listed cost no
  // look-up. A row without its files row is dropped silently.
  children_of(index.versions(), parent, key, rows);
  std::vector<std::pair<version_entry, browse_entry>> joined;
  for (const version_entry& v : rows) {
    browse_entry e;
    if (!browsed_family(v.file_type) || (folders_only && v.file_ind != 0) ||
        !join(index.desktop_files(), v, e))
      continue;
    joined.emplace_back(v, std::move(e));
  }
  std::stable_sort(joined.begin(), joined.end(), before);
  std::vector<browse_entry> out;
  for (auto& [v, e] : joined) out.push_back(std::move(e));
  return out;
}

// Parent 0 selects the top-level rows. Sorting by family first puts a file-system root ahead of
// the others, and build treats the front entry as the root to open.
std::vector<browse_entry> roots(FileIndexTables& index, std::string_view key) {
  return browsed_children(index, 0, key, false, [](const auto& a, const auto& b) {
    if (a.first.file_type != b.first.file_type) return a.first.file_type < b.first.file_type;
    return upper(a.second.name) < upper(b.second.name);
  });
}

// Folders have FILE_IND 0 and so come first: folder "src", file "Alpha" and folder "Docs" are
// listed as Docs, src, Alpha.
std::vector<browse_entry> contents(FileIndexTables& index, uint32_t id, std::string_view key) {
  return browsed_children(index, id, key, false, [](const auto& a, const auto& b) {
    if (a.first.file_ind != b.first.file_ind) return a.first.file_ind < b.first.file_ind;
    return upper(a.second.name) < upper(b.second.name);
  });
}

std::vector<browse_entry> subfolders(FileIndexTables& index, uint32_t id, std::string_view key) {
  std::vector<browse_entry> out = browsed_children(
      index, id, key, true,
      [](const auto& a, const auto& b) { return upper(a.second.name) < upper(b.second.name); });
  // Costs one more query of the version rows for each subfolder listed.
  for (browse_entry& e : out) e.has_subfolders = has_subfolders(index.versions(), e.file_id, key);
  return out;
}

// A root's subfolder flag and, for the system-state root, the name the tree shows it by.
int dress_root(FileIndexTables& index, JobTables& jobs, std::string_view key, browse_entry& e) {
  e.is_root = 1;
  e.has_subfolders =
      e.file_type == family::other_root ? 0 : int(has_subfolders(index.versions(), e.file_id, key));
  if (e.file_type == family::system_state && equal_ignoring_case(e.name, system_state_root)) {
    std::string computer;
    const int rc = job_computer_name(jobs, key, computer);
    if (rc < 0) return rc;
    e.name += " On " + computer;
  }
  return code::success;
}

}  // namespace

void set_browser::reset() {
  for (listing& l : listings_) l = listing{};
  family_4_ = family_5_ = false;
}

int set_browser::build(kind k, FileIndexTables& index, JobTables& jobs, std::string_view key,
                       std::string_view parent, std::vector<browse_entry>& out) {
  if (!index.versions().is_open() || !index.desktop_files().is_open()) return code::query_not_made;
  if (k == kind::common_paths) return common_paths(index, key, out);
  if (k == kind::tree_init || k == kind::contents_init) {
    std::vector<browse_entry> all = roots(index, key);
    if (all.empty()) return code::failed;
    if (k == kind::contents_init) {
      out = contents(index, all.front().file_id, key);
      return code::success;
    }
    // All roots are dressed before any is put out, so a failed computer name look-up yields no
    // partial tree.
    for (browse_entry& root : all) {
      const int rc = dress_root(index, jobs, key, root);
      if (rc != code::success) return rc;
    }
    // The first root's subfolders follow it directly, before the other roots: C:, its subfolders,
    // D:, and so on. Entries with is_root set mark where the next root begins.
    out.push_back(all.front());
    for (browse_entry& sub : subfolders(index, all.front().file_id, key))
      out.push_back(std::move(sub));
    out.insert(out.end(), all.begin() + 1, all.end());
    return code::success;
  }
  // The 13 characters compared below include the blank after the name, so "System State On PC1"
  // becomes "System State" while the plain 12-character name is looked up as given.
  std::string folder(parent);
  // The tree shows the system-state root as "System State On <computer>".
  if (k == kind::contents && folder.size() >= 13 &&
      equal_ignoring_case(std::string_view(folder).substr(0, 13), "System State "))
    folder = system_state_root;
  // An identifier of 0 has to stop here: used as a parent it would list the roots instead of a
  // folder's children.
  const uint32_t id = index.FindFileIdOfPath(folder);
  if (id == 0) return code::failed;
  out = k == kind::contents ? contents(index, id, key) : subfolders(index, id, key);
  return code::success;
}

int set_browser::next(kind k, FileIndexTables& index, JobTables& jobs, std::string_view key,
                      std::string_view parent, browse_entry& out) {
  // The kind's value is the index, so listings_ needs a slot for every kind. Listings of different
  // kinds can therefore be read in turn without disturbing each other.
  listing& l = listings_[int(k)];
  if (!l.started || l.key != key || l.parent != parent) {
    std::vector<browse_entry> entries;
    const int rc = build(k, index, jobs, key, parent, entries);
    if (rc != code::success) {
      l = listing{};
      return rc;
    }
    l = listing{true, std::string(key), std::string(parent), std::move(entries), 0};
  }
  // A listing built without entries ends here on its first call. Clearing the slot makes the next
  // call read the tables again.
  if (l.next >= l.entries.size()) {
    l = listing{};
    return code::none;
  }
  out = l.entries[l.next++];
  return code::done;
}

int set_browser::common_paths(FileIndexTables& index, std::string_view key,
                              std::vector<browse_entry>& out) {
  catalog_table& versions = index.versions();
  family_4_ = family_5_ = false;
  std::vector<version_entry> tops;
  children_of(versions, 0, key, tops);
  std::vector<version_entry> marked;
  std::set<uint32_t> seen;
  // Rows are told apart by record number, so one reached from two roots is listed once.
  const auto mark = [&](const version_entry& v) {
    if (seen.insert(v.recno).second) marked.push_back(v);
  };
  for (const version_entry& top : tops) {
    family_4_ = family_4_ || top.file_type == family::system_state;
    // Roots of these two families only set their flags; they get no entry in the listing.
    family_5_ = family_5_ || top.file_type == family::other_root;
    if (top.file_type != family::file_system) continue;
    mark(top);
    // Down through folders that cannot be selected themselves: the selection starts below.
    // Each step goes on from the last child of the one before; a folder met again ends it.
    version_entry last = top;
    std::set<uint32_t> climbed{top.file_id};
    // If C: is not selectable and its children are Users and then Windows, both are marked and the
    // walk goes on from Windows; it stops there if Windows can be selected.
    while (last.nonselect == 1) {
      std::vector<version_entry> children;
      children_of(versions, last.file_id, {}, children);
      if (children.empty()) break;
      for (const version_entry& c : children) mark(c);
      last = children.back();
      if (!climbed.insert(last.file_id).second) break;
    }
  }
  // Entries come out in record order, not in the order the walk met them.
  std::sort(marked.begin(), marked.end(),
            [](const version_entry& a, const version_entry& b) { return a.recno < b.recno; });
  for (const version_entry& v : marked) {
    browse_entry e;
    e.file_id = v.file_id;
    e.version_ind = v.file_ind;
    e.nonselect = v.nonselect;
    // Unlike in join, a missing files row keeps the entry, with an empty path. Name, type, size
    // and the other fields keep their defaults in this listing.
    if (go_to_files_row(index.desktop_files(), v.file_id))
      e.path = index.desktop_files().trimmed(files::file_pth);
    out.push_back(std::move(e));
  }
  return code::success;
}

int is_recorded_folder(FileIndexTables& index, std::string_view path, std::string_view key) {
  if (!index.versions().is_open() || !index.desktop_files().is_open()) return code::query_not_made;
  version_entry v;
  // The path gives an identifier, and the job must have a row for it with FILE_IND 0; a file's row
  // does not count.
  return version_of(index.versions(), index.FindFileIdOfPath(path), key, v,
                    [](const version_entry& e) { return e.file_ind == 0; })
             ? 1
             : 0;
}

int is_only_child(FileIndexTables& index, std::string_view path, std::string_view key) {
  if (!index.versions().is_open() || !index.desktop_files().is_open()) return code::query_not_made;
  version_entry v;
  // A top-level item gives 0 even when it is the only root, because it has no parent folder.
  if (!version_of(index.versions(), index.FindFileIdOfPath(path), key, v) || v.parent == 0)
    return 0;
  std::vector<version_entry> siblings;
  children_of(index.versions(), v.parent, key, siblings);
  // The list includes the item itself, so a size of 1 means it is alone. Families the tree leaves
  // out are not filtered here.
  return siblings.size() == 1 ? 1 : 0;
}

}  // namespace qr::catalog
