/*
 * Binds the tree and the list to table 0, and later reads both together with the selection
 * database into one job_selection. Gathering takes three passes, and the last one alone produces
 * exclusions and selection lines; the first two just add inclusions from check states.
 */
#include "desktop/backup/window/backup_selection_pair.h"

#include "desktop/app/window/desktop_state.h"
#include "desktop/backup/selection_globals.h"
#include "desktop/backup/window/check_shell_list.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "selection/qrselection.h"

namespace qr::desktop {
namespace {

std::string text_of(const wxString& text) { return std::string(text.utf8_str()); }

}  // namespace

void pair_backup_controls(check_shell_tree& tree, check_shell_list& list, wxWindow* owner) {
  const desktop_state& state = desktop_state::get();
  tree.SetTable(0);
  tree.SetPlugins(state.engine.plugins);
  tree.SetDRFolders(state.windows_base, {});
  tree.SetListCtrl(&list);
  tree.SetOwner(owner);
  list.SetOwner(owner);
}

job_selection gather_job_selection(const check_shell_tree& tree, const check_shell_list& list) {
  job_selection chosen;
  // Folders unchecked themselves with checked content below: their checked children.
  uint32_t partial = 0;
  // `partial` is both cursor and result: it starts at 0 and goes back in on each turn, so the body
  // must not change it. An id with no item in the tree is skipped.
  while (selection::GetPartialIncludeHTreeItems(partial, 0) != 0) {
    const wxTreeItemId item = tree.ItemOf(partial);
    if (!item.IsOk()) continue;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(item, cookie); child.IsOk();
         child = tree.GetNextChild(item, cookie))
      if (tree.GetCheckState(child) == 2) chosen.include(tree.GetItemPath(child));
  }
  // The folder the list shows, when partly selected: its checked rows.
  const uint32_t folder = selection_state().backup_folder;
  if (const wxTreeItemId item = tree.ItemOf(folder); item.IsOk() && tree.GetCheckState(item) == 4) {
    std::string path;
    // The list's rows hold bare names, so the folder's path is needed first: "C:\a" and the row
    // "b.txt" give "C:\a\b.txt". Without a path the rows add nothing.
    if (selection::GetFilePath(folder, path, 0) == 1)
      for (long row = 0; row < long(list.Entries().size()); ++row)
        if (list.GetCheckState(row) == 2)
          chosen.include(path + "\\" + list.Entries()[size_t(row)].name);
  }
  std::string path;
  int32_t handle = 0;
  int exclude = 0;
  int64_t files = 0, bytes = 0;
  while (selection::GetPathsForBkp(path, handle, exclude, files, bytes) != 0) {
    if (exclude)
      chosen.exclusions.push_back(path);
    else
      chosen.include(path);
    const wxTreeItemId item = tree.ItemOf(uint32_t(handle));
    const bool folder_line =
        selection::IsDirectory(path.c_str(), 0) != 0 || (item.IsOk() && tree.IsSpecialNode(item));
    std::vector<std::string> ancestors;
    // The climb meets the nearest folder first, so inserting at the front puts the top one first:
    // for "b" under "C:" and "a" the result is "C:", "a". The root item is left out.
    if (item.IsOk())
      for (wxTreeItemId up = tree.GetItemParent(item); up.IsOk() && up != tree.GetRootItem();
           up = tree.GetItemParent(up))
        ancestors.insert(ancestors.begin(), text_of(tree.GetItemText(up)));
    // A folder with a tree item is named by its label, as the ancestors give the rest; anything
    // else carries its whole path.
    const std::string name = folder_line && item.IsOk() ? text_of(tree.GetItemText(item)) : path;
    chosen.lines.push_back(selection_line(exclude != 0, folder_line, ancestors, name));
  }
  return chosen;
}

}  // namespace qr::desktop
