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
#include "desktop/backup/item_id_map.h"
#include "desktop/backup/shell_namespace.h"
#include "desktop/backup/system_state_items.h"
#include "desktop/backup/volume_probe.h"

namespace qr::desktop {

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
  // The window that is told of each toggle (WM_SELECTION_CLICKED).
  void SetOwner(wxWindow* owner) { owner_ = owner; }
  wxWindow* GetOwner() const { return owner_; }
  // The engine's plug-in list, as read at start-up.
  void SetPlugins(const _QR_PLUGINS& plugins) { plugins_ = plugins; }
  // How drive probes talk to the user; message boxes by default.
  void SetAsker(ask_fn ask) { ask_ = std::move(ask); }
  // The disaster-recovery folders (the windows base folder and the program folder, Windows
  // paths); by default the platform's Windows folder and program folder.
  void SetDRFolders(std::string windows_base, std::string program);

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
  // Shows the rows the selection database marked as changed: each row's item takes the row's
  // state; rows whose ids name no item are passed over.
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
  // Sets the state image, except on the first root and on items showing 5; true when set.
  bool SetCheckImage(const wxTreeItemId& item, int state);
  // From `first` over its following siblings: every descendant takes `state`, then the
  // sibling itself unless it is `stop` (where the walk ends).
  void SetCheckImageRecursive(const wxTreeItemId& first, const wxTreeItemId& stop, int state);

 private:
  struct node;
  void OnItemExpanding(wxTreeEvent& event);
  void OnSelChanged(wxTreeEvent& event);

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
  expander_fn expander_;
  int icons_[9] = {};
  std::map<int, int> kind_icons_;
};

}  // namespace qr::desktop
