#pragma once
// CCatalogExplorer: fills the restore-mode check-box tree and list (controls of desktop/backup/
// window/) from a backup set's file index, through the model of catalog_explorer.h. It is no
// window of its own: once attached it lists a folder's catalogued subfolders when the tree
// first expands it and the folder's catalogued entries when the tree selects it, recording the
// items in the restore table and its lookup table as it goes.
//
// The restore view and the restore wizard's items page each own one:
//
//   CCatalogExplorer explorer(data_folder);
//   explorer.AttachControls(tree, list);
//   const set_open_result shown = explorer.ShowBackupSet(set_number);
//   if (shown != set_open_result::shown) show set_open_failure_text(shown) (restore_texts.h)
//
// AttachControls takes over the tree's expander and folder-shown handler. User-interface
// thread.

#include <wx/treebase.h>

#include <cstdint>
#include <string>

#include "desktop/restore/catalog_explorer.h"

namespace qr::desktop {

class check_shell_tree;
class check_shell_list;

class CCatalogExplorer {
 public:
  // `data_folder`: the catalogue's folder (a Windows path ending with its separator).
  explicit CCatalogExplorer(std::string data_folder,
                            profile_visibility profiles = current_profile_visibility());

  // Keeps both controls and pairs them with each other and with the explorer.
  void AttachControls(check_shell_tree* tree, check_shell_list* list);
  // Shows the set whose job key is "%08x" of the number: its top-level folders in the tree,
  // the first root's entries in the list. When the set's file index cannot be opened, or its
  // listing fails, both panes are empty and the result says which (catalog_explorer.h).
  set_open_result ShowBackupSet(uint32_t set_number);
  // Adds the item's catalogued subfolders as its children (the tree asks once per item).
  void ExpandItem(const wxTreeItemId& item);
  // Fills the list with the item's catalogued entries.
  void ShowFolderContents(const wxTreeItemId& item);
  // The item's text after its ancestors' texts, joined with "\".
  std::string GetItemPath(const wxTreeItemId& item) const;
  // Empties both panes (no set shown).
  void EmptyPanes();

  const std::string& key() const { return model_.key(); }

 private:
  void fill_set_top();
  wxTreeItemId Insert(const wxTreeItemId& parent, const explorer_item& item,
                      bool children_listed);

  std::string data_folder_;
  catalog_explorer model_;
  check_shell_tree* tree_ = nullptr;
  check_shell_list* list_ = nullptr;
};

}  // namespace qr::desktop
