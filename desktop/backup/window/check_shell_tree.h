#pragma once
// The check-box folder tree (CCheckShellTree): the tree in which the user picks what a backup
// takes, over the selection database. Every item carries one of the five check states as its
// state image, and every state is a row of the selection table (0 backup, 1 restore); the
// tree keeps no selection of its own. Items are tied to their rows by 32-bit ids that are
// never reused in a run (item_id_map.h): a row whose item has gone names no item.
//
// The backup tree's roots: My Computer with the drives of the drive map, the personal folder
// ("My Documents"), My Network Places when the drive map names shares, "Program Database" and,
// when the engine lists the system-state plug-in, "System State". Expanding a folder lists its
// folders (never a symbolic link); expanding or selecting an item records it. The paired file
// list hooks in through the handlers below.
//
// All of it runs on the user-interface thread.

#include <wx/treectrl.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "control/control_records.h"
#include "desktop/backup/include_exclude_set.h"
#include "desktop/backup/item_id_map.h"
#include "desktop/backup/shell_namespace.h"
#include "desktop/backup/system_state_items.h"
#include "desktop/backup/volume_probe.h"

namespace qr::desktop {

class check_shell_list;
class check_shell_tree;
class selection_owner;

// The tree's message box for a drive probe: the text, Retry and Cancel or OK, the program's
// title; closing it without a button answers Cancel.
box_answer show_probe_box(const probe_message& message);

class check_shell_tree : public wxTreeCtrl {
 public:
  explicit check_shell_tree(wxWindow* parent, wxWindowID id = wxID_ANY);
  ~check_shell_tree() override;

  // --- Set-up by the owner ---
  void SetTable(int table) { table_ = table; }
  int GetTable() const { return table_; }
  // The window that is told of each toggle (WM_SELECTION_CLICKED). When it derives from
  // selection_owner (selection_owner.h) it hears of clicks, changes and the DR guard.
  void SetOwner(wxWindow* owner) { owner_ = owner; }
  wxWindow* GetOwner() const { return owner_; }
  selection_owner* SelectionOwner() const;
  // Told after each toggle of an item, as the list's handler of the same name: the path,
  // whether it was ticked, and whether it showed 1 or 2 before (the totals may then adjust by
  // the item alone).
  using toggled_fn = std::function<void(const std::string& path, bool added, bool incremental)>;
  void SetToggledHandler(toggled_fn toggled) { toggled_ = std::move(toggled); }
  // Told before a toggle changes the table (the totals count stops there), as the list's.
  void SetBeforeToggleHandler(std::function<void()> before) { before_toggle_ = std::move(before); }
  // Pairs the list: it shows the selected folder (or the system state's components), its
  // entries are numbered for the selection rows, and it takes the states of changed rows. The
  // list's inclusion and exclusion lists follow the tree's and the other way round. A folder
  // handler or index lookup set before (the catalogue explorer's, restore mode) stays.
  void SetListCtrl(check_shell_list* list);
  check_shell_list* GetListCtrl() const { return list_; }
  // The engine's plug-in list, as read at start-up.
  void SetPlugins(const _QR_PLUGINS& plugins) { plugins_ = plugins; }
  // How drive probes talk to the user; message boxes by default.
  void SetAsker(ask_fn ask) { ask_ = std::move(ask); }
  // The disaster-recovery folders (the windows base folder and the program folder, Windows
  // paths); by default the platform's Windows folder and program folder.
  void SetDRFolders(std::string windows_base, std::string program);
  // The disaster-recovery folders in use, as the table holds them (no trailing backslash);
  // empty when the platform names none.
  std::string DRWindowsFolder() const;
  std::string DRProgramFolder() const;

  // The paired list: shown the content of the selected folder (the item; null to empty it)...
  using folder_shown_fn = std::function<void(const wxTreeItemId& folder)>;
  void SetFolderShownHandler(folder_shown_fn shown) { folder_shown_ = std::move(shown); }
  // ...or the system state's components (each recorded under "System State\<text>" with its
  // list index, not selectable).
  using special_shown_fn = std::function<void(const std::vector<system_state_entry>&)>;
  void SetSpecialShownHandler(special_shown_fn shown) { special_shown_ = std::move(shown); }
  // ...asked for the index of its entry of a name (exact), -1 when it shows none...
  using list_index_fn = std::function<int32_t(const std::string& name)>;
  void SetListIndexLookup(list_index_fn lookup) { list_index_ = std::move(lookup); }
  // ...and told of each changed row that has a list index.
  using list_row_fn = std::function<void(const std::string& path, int state, int32_t list_item)>;
  void SetListRowHandler(list_row_fn changed) { list_row_ = std::move(changed); }

  // Restore mode: lists an item's catalogued subfolders the first time it expands (the
  // catalogue explorer).
  using expander_fn = std::function<void(const wxTreeItemId& item)>;
  void SetExpander(expander_fn expand) { expander_ = std::move(expand); }

  // --- Operations ---
  // Empties the backup table (a restore tree leaves its table to its owner), forgets the
  // clicked item and current folder and rebuilds the roots. 1.
  int ResetTree();
  void RebuildRoots();
  // Shows the rows the selection database marked as changed: each row's item (and alias item)
  // takes the row's state, rows whose ids name no item are passed over; then the children of
  // the item last clicked and the list's entries follow their folders.
  void ApplyChangedRows();
  // Records an item as a row (before a toggle, on expansion, on selection); its state.
  int RecordItem(const wxTreeItemId& item, int file_ind, int32_t list_item = -1);
  // Restore mode: appends a catalogued item under `parent` (invalid: at the top) with its check
  // image, its children button and its images (below 0: the folder's). With `children_listed`
  // the expander is never asked for its children.
  wxTreeItemId AppendCatalogItem(const wxTreeItemId& parent, const std::string& text,
                                 const std::string& path, bool has_children, int state,
                                 int image = -1, int selected_image = -1,
                                 bool children_listed = false);
  // Records the folders along a path with the items found for them.
  void RegisterPathItems(std::string_view path);

  // --- Toggling (a press on a check box, Space on the caret item) ---
  // Records the item and, when `on_state_icon`, ticks or clears it through the selection
  // table; the changed rows are then shown in the tree and the list, the owner is told, and
  // the disaster-recovery guard may put the item back. `by_key`: Space rather than a press.
  void ToggleItem(const wxTreeItemId& item, bool on_state_icon, bool by_key = false);
  // Whether the folder holds selected content besides a child that changed: 1 or 0, the
  // flag the selection table's upward pass takes.
  int HasOtherSelectedContent(const wxTreeItemId& folder) const;
  // Gives the item's children state 1 or 2 (listing them first when a ticked item has none);
  // the list too when the item is the current folder. Other states do nothing.
  void CompleteChildStates(const wxTreeItemId& item, int state);
  // Ties the rows below partly selected rows (their ticked or cleared folders) to items.
  void RegisterPartialRows();
  // The item of a path, from the roots down, listing each folder on the way as needed.
  wxTreeItemId OpenItemByPath(std::string_view path);
  // The current folder of the tree's table (0 none).
  uint32_t CurrentFolder() const;

  // --- The right-click menu: Select and Deselect by the inclusion and exclusion lists ---
  // Changes the item's image (1 or 2 by the command), its descendants' and ancestors', and
  // the two lists; records nothing in the selection table.
  void ToggleByMenu(const wxTreeItemId& item, int command);
  // Recomputes the images of the item's ancestors from their children.
  void RecomputeAncestorImages(const wxTreeItemId& item);
  include_exclude_set& PathSet() { return paths_; }
  const include_exclude_set& PathSet() const { return paths_; }

  // --- Lookups ---
  uint32_t IdOf(const wxTreeItemId& item) const;
  // The item of an id; invalid when the id names no item (any more).
  wxTreeItemId ItemOf(uint32_t id) const;
  wxTreeItemId FirstRootItem() const;
  // The first item in display order whose path is `path` (compared exactly, a trailing "\"
  // aside).
  wxTreeItemId FindItemByPath(std::string_view path) const;
  // The first item from `start` (the first root when invalid) whose text is `text`.
  wxTreeItemId FindItemByText(std::string_view text, wxTreeItemId start = {}) const;
  // The item's path: a special node's text, else its folder's path (backup tree); the path
  // the restore table keeps for its id (restore tree).
  std::string GetItemPath(const wxTreeItemId& item) const;
  // The item's text after its ancestors' texts, joined with "\".
  std::string GetJoinedItemPath(const wxTreeItemId& item) const;
  bool IsSpecialNode(const wxTreeItemId& item) const;
  const shell_item* ShellItemOf(const wxTreeItemId& item) const;
  // The index in the tree's image list of a selection item kind's icon (kind 6 the folder,
  // open on request; the others by the file type that stands for them).
  int GetTypeIconIndex(int kind, bool open);

  // --- Check images ---
  int GetCheckState(const wxTreeItemId& item) const;
  // Sets the state image, except on the backup tree's first root (My Computer) and on items
  // showing 5; true when set.
  bool SetCheckImage(const wxTreeItemId& item, int state);
  // From `first` over its following siblings: every descendant takes `state`, then the
  // sibling itself unless it is `stop` (where the walk ends).
  void SetCheckImageRecursive(const wxTreeItemId& first, const wxTreeItemId& stop, int state);

 private:
  // The item data: the item's id and shell item. The id is spent when the item goes.
  struct node : wxTreeItemData {
    node(item_id_map<wxTreeItemId>& map, shell_item i, bool s)
        : ids(map), item(std::move(i)), special(s) {}
    ~node() override { ids.remove(id); }
    item_id_map<wxTreeItemId>& ids;
    uint32_t id = 0;
    shell_item item;
    bool special = false;  // "Program Database" or "System State"
    bool filled = false;   // its children have been listed
    bool expanded_once = false;
  };

  void OnItemExpanding(wxTreeEvent& event);
  void OnSelChanged(wxTreeEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnItemMenu(wxTreeEvent& event);
  // Ticks or clears the item; true when it was cleared.
  bool ToggleCheck(const wxTreeItemId& item, int shown);
  int UncheckOtherContent(const wxTreeItemId& item) const;
  void CompleteClickedItem(const wxTreeItemId& current_alias);
  void ShowDirectoryChildren(int state);
  void CompleteUnselectedChildren(const wxTreeItemId& folder);
  wxTreeItemId ChildByPath(const wxTreeItemId& parent, const std::string& path);
  void ListChildren(const wxTreeItemId& item);
  std::string PathOf(const wxTreeItemId& item) const;

  wxTreeItemId AppendNode(const wxTreeItemId& parent, const shell_item& item, int state,
                          bool special);
  int IconOf(const shell_item& item, bool open) const;
  void FillFolder(const wxTreeItemId& item);
  void ShowSystemState();
  int OnlyChildFlag() const;
  void RecordMarkedChildren(const wxTreeItemId& item);
  node* NodeOf(const wxTreeItemId& item) const;
  wxTreeItemId NextInDisplayOrder(const wxTreeItemId& item) const;
  ask_fn Asker() const;
  int32_t ListIndexOf(const wxTreeItemId& item) const;
  void RenumberListRows(uint32_t folder);

  item_id_map<wxTreeItemId> ids_;
  shell_namespace shell_;
  int table_ = 0;
  wxWindow* owner_ = nullptr;
  _QR_PLUGINS plugins_{};
  ask_fn ask_;
  std::string dr_windows_, dr_program_;
  folder_shown_fn folder_shown_;
  special_shown_fn special_shown_;
  list_row_fn list_row_;
  list_index_fn list_index_;
  check_shell_list* list_ = nullptr;
  include_exclude_set paths_;
  toggled_fn toggled_;
  bool check_cursor_ = false;  // the pointer is over a check box
  expander_fn expander_;
  std::function<void()> before_toggle_;
  int icons_[9] = {};
  std::map<int, int> kind_icons_;
};

}  // namespace qr::desktop
