#pragma once
// The check-box file list beside the tree (CCheckShellList): the content of the folder
// selected in the tree, one row per file or folder, with a check box drawn as the left half of
// the first column's image (the type icon is the right half), the size in KB, the type and the
// modification time. Like the tree it keeps no selection of its own: a click on a check box
// goes through toggle_check (check_toggle.h), and both controls then copy the states the
// selection database gives. A double-click on a folder opens it in the tree. Virtual: the
// rows are drawn from `entries_`. A click on a column header orders the rows by that column
// (file_list_order.h; again flips the direction) and tells the selection database each row's
// new index.
//
// All of it runs on the user-interface thread.

#include <wx/listctrl.h>
#include <wx/treebase.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "desktop/backup/file_list_order.h"
#include "desktop/backup/file_list_row.h"
#include "desktop/backup/folder_entries.h"
#include "desktop/backup/include_exclude_set.h"
#include "desktop/backup/system_state_items.h"

namespace qr::desktop {

class check_shell_tree;
class selection_owner;

class check_shell_list : public wxListCtrl {
 public:
  check_shell_list(wxWindow* parent, check_shell_tree* tree);
  ~check_shell_list() override;

  // The window told of each toggle; when it derives from selection_owner it hears of it.
  void SetOwner(wxWindow* owner) { owner_ = owner; }
  wxWindow* GetOwner() const { return owner_; }
  selection_owner* SelectionOwner() const;

  // Shows the folder of a tree item (nothing for an invalid item); for My Computer, its drives.
  void ShowFolder(const wxTreeItemId& folder);
  // Shows the system state's components, none of them selectable.
  void ShowSystemState(const std::vector<system_state_entry>& components);
  // Restore mode: the current folder's joined texts, "\" and the entry's name.
  std::string GetRestoreItemPath(long index) const;
  // Restore mode: shows the rows the catalogue explorer gives for the folder of a tree item,
  // with their own size, type and date texts; a row that is not selectable keeps state 5.
  struct catalog_row {
    folder_entry entry;
    std::string size, type, date;
    bool not_selectable = false;
  };
  void ShowCatalogRows(const wxTreeItemId& folder, std::vector<catalog_row> rows);
  // Every row takes the state its selection row holds; a row without one follows its folder
  // (ticked under a folder in state 2 or 3, else clear).
  void RefreshStates();
  // Toggles the row's check box, as a click or Space on it does.
  void ToggleItem(long index);
  // Opens the row's folder in the tree, as a double-click does.
  void OpenItem(long index);
  // Shows the changed rows (through the tree, which shows them in both controls) and reads
  // every row's state again.
  void ApplyChangedRows();
  // Stores each row's index on the selection row of its path.
  void RenumberRows();
  // Sets the image of one row, or of every row not showing 5.
  void SetRowState(long index, int state);
  void SetAllStates(int state);
  // Whether a row that shows neither 1 nor 5 is a file.
  bool HasSelectedFile() const;

  // --- The right-click menu ---
  // Applies Select (2) or Deselect (1) to the row: its image, the folders' images in the
  // tree, and the inclusion and exclusion lists; records nothing in the selection table.
  void SetCheckByMenu(long index, int command);
  include_exclude_set& PathSet() { return paths_; }
  const include_exclude_set& PathSet() const { return paths_; }

  // Told after each toggle of a row: its path, whether it was ticked, and whether it showed 1
  // or 2 before (the totals may then adjust by the row alone).
  using toggled_fn = std::function<void(const std::string& path, bool added, bool incremental)>;
  void SetToggledHandler(toggled_fn toggled) { toggled_ = std::move(toggled); }
  // Told before a toggle changes the table (the totals count stops there).
  void SetBeforeToggleHandler(std::function<void()> before) { before_toggle_ = std::move(before); }

  // Orders the rows by a column, as a click on its header does.
  void SortByColumn(int column);
  const list_order& Order() const { return order_; }

  int GetCheckState(long index) const;
  long FindItemByName(const std::string& name) const;
  const std::vector<folder_entry>& Entries() const { return entries_; }

 private:
  void ShowDrives(const wxTreeItemId& computer);
  wxString OnGetItemText(long item, long column) const override;
  int OnGetItemImage(long item) const override;
  void OnLeftDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnDoubleClick(wxMouseEvent& event);
  void OnActivated(wxListEvent& event);
  void OnRightClick(wxListEvent& event);
  void OnColumnClick(wxListEvent& event);
  void ApplyOrder();
  int ImageOf(int state, const list_picture& picture) const;
  void ShowEntries(std::vector<folder_entry> entries, const std::string& folder_path);
  void SetFolderImages(const wxTreeItemId& item, int state);

  check_shell_tree* tree_;
  wxWindow* owner_ = nullptr;
  include_exclude_set paths_;
  std::string folder_path_;
  bool restore_folder_ = false;  // the entries came from the catalogue explorer
  long last_toggled_ = -1;
  wxWindow* rows_ = nullptr;   // the toolkit's window of the rows, which takes the mouse
  bool check_cursor_ = false;  // the pointer is over a check box
  long BoxAt(const wxPoint& point) const;
  std::vector<folder_entry> entries_;
  std::vector<int> states_;
  list_order order_;
  toggled_fn toggled_;
  std::function<void()> before_toggle_;
  std::vector<catalog_row> catalog_rows_;  // restore mode: the rows' texts
  wxImageList* images_ = nullptr;
  mutable std::map<std::pair<int, list_picture>, int> image_index_;
};

}  // namespace qr::desktop
