/*
 * Classifies tree paths, takes them apart and records them as rows of the selection tables.
 * Recording first settles the kind of item, then whether it is a folder: from the caller, from the
 * path's form, or from the file system. The path helpers share one canonical form, without a
 * trailing backslash, so that a folder reached as "C:\a\" and as "C:\a" leads to the same row.
 */
#include "desktop/backup/tree_rows.h"

#include <vector>

#include "desktop/backup/shell_namespace.h"
#include "desktop/backup/tree_texts.h"
#include "platform/fs/enumeration.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_status.h"
#include "platform/fs/name_mapping.h"
#include "selection/qrselection.h"

namespace qr::desktop {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A drive ("C:") or share ("\\server\share") root, which is a folder even when it cannot be
// read just now (a drive without its medium).
bool is_root_path(std::string_view path) {
  if (path.size() == 2 && path[1] == ':') return true;
  if (!starts_with(path, "\\\\")) return false;
  // The search starts after the leading "\\". "\\srv\share" has one more backslash and is a root;
  // "\\srv\share\d" has two and is not.
  const size_t server_end = path.find('\\', 2);
  return server_end != std::string_view::npos && path.find('\\', server_end + 1) == path.npos;
}

}  // namespace

int item_kind_of(std::string_view path) {
  if (starts_with(path, system_state_text)) return system_state_item;
  if (path == program_database_text) return program_database_item;
  return ordinary_item;
}

std::string without_trailing_backslash(std::string_view path) {
  while (path.size() > 1 && path.back() == '\\') path.remove_suffix(1);
  return std::string(path);
}

std::string parent_path_of(std::string_view path) {
  const std::string p = without_trailing_backslash(path);
  // Tested after stripping, so "C:\" is seen as "C:" and ends the climb here.
  if (is_root_path(p)) return {};
  const size_t slash = p.rfind('\\');
  if (slash == std::string::npos) return {};
  return p.substr(0, slash);
}

std::string_view leaf_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '\\') path.remove_suffix(1);
  const size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> cumulative_paths(std::string_view path) {
  std::vector<std::string> paths;
  // Each parent is shorter than its child and a root's is empty, so the loop ends. Inserting at
  // the front puts the root first: "C:\a\b" gives "C:", "C:\a", "C:\a\b".
  for (std::string p = without_trailing_backslash(path); !p.empty(); p = parent_path_of(p))
    paths.insert(paths.begin(), p);
  return paths;
}

int only_child_flag(std::string_view folder) {
  if (folder.empty()) return 0;
  std::vector<fs::find_entry> entries;
  // Stripping first keeps a drive root from getting two backslashes: "C:\" becomes "C:\*.*".
  const std::string pattern = without_trailing_backslash(folder) + "\\*.*";
  if (fs::find_files(fs::from_utf8(pattern), entries) != fs::ok) return 0;
  // Files count as well as folders, but "." and ".." do not, or an empty folder would seem to have
  // two entries.
  size_t count = 0;
  for (const fs::find_entry& e : entries)
    if (e.name != u"." && e.name != u"..") ++count;
  return count == 1 ? 1 : 0;
}

// Rewrites r.path to the stripped form for ordinary items, so the caller's record afterwards holds
// the path as stored. A negative r.folder means the caller does not know whether it is a folder.
int record_item(item_record& r, int table, const ask_fn& ask) {
  const int kind = item_kind_of(r.path);
  bool folder = kind != ordinary_item;
  if (kind == ordinary_item && r.folder >= 0) {
    // The caller knows (a restore entry, which is no local path to probe).
    r.path = without_trailing_backslash(r.path);
    folder = r.folder != 0;
  } else if (kind == ordinary_item) {
    // Probed before the backslash is stripped, while the path still has its root form. The result
    // is ignored: the probe is there for its messages, and the drive gets its row even without a
    // medium.
    if (is_drive_root(r.path)) probe_drive(fs::from_utf8(r.path), ask);
    r.path = without_trailing_backslash(r.path);
    if (is_root_path(r.path)) {
      folder = true;
    } else {
      fs::file_status status;
      // A path whose status cannot be read is recorded as a file, which is why roots are handled
      // before this.
      folder = fs::get_file_status(fs::from_utf8(r.path), status) == fs::ok &&
               (status.attributes & fs::attr_directory) != 0;
    }
  } else if (kind == system_state_item && r.path != system_state_text) {
    folder = false;  // a component below the system-state root
  }
  return selection::AddFilesRecord(r.path.c_str(), folder ? 1 : 0, r.file_ind, r.tree_item,
                                   r.list_item, r.state, 0, r.special ? 1 : 0,
                                   r.not_selectable ? 1 : 0, table, kind, r.double_click ? 1 : 0,
                                   r.only_child);
}

}  // namespace qr::desktop
