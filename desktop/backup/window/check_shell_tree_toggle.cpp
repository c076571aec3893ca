// The check-box tree's clicks: a press on a check box or Space on the caret item ticks or
// clears the item through the selection table (check_toggle.h), and the rows the table
// changed are shown again on the tree's items and the list's entries.
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <optional>
#include <set>

#include "desktop/app/desktop_texts.h"
#include "desktop/app/window/message.h"
#include "desktop/backup/check_toggle.h"
#include "desktop/backup/directory_guard.h"
#include "desktop/backup/folder_entries.h"
#include "desktop/backup/selection_globals.h"
#include "desktop/backup/selection_owner.h"
#include "desktop/backup/tree_rows.h"
#include "desktop/backup/tree_texts.h"
#include "desktop/backup/window/check_shell_list.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "desktop/backup/window/dr_warning_dialog.h"
#include "selection/qrselection.h"
#include "selection/selection_codes.h"

namespace qr::desktop {

namespace {

std::string to_utf8(const wxString& text) { return std::string(text.utf8_str()); }

}  // namespace

// Null when no owner is set or the owner is a plain window, so callers test the result before each
// use.
selection_owner* check_shell_tree::SelectionOwner() const {
  return dynamic_cast<selection_owner*>(owner_);
}

void check_shell_tree::SetListCtrl(check_shell_list* list) {
  list_ = list;
  // The handlers hold the bare list pointer, so the list has to be unpaired with null before it is
  // destroyed. Unpairing also ends the owner's notices of inclusion and exclusion changes, as they
  // travel through the same callback.
  if (list == nullptr) {
    folder_shown_ = {};
    special_shown_ = {};
    list_index_ = {};
    list_row_ = {};
    paths_.set_owner({});
    return;
  }
  folder_shown_ = [list](const wxTreeItemId& folder) { list->ShowFolder(folder); };
  special_shown_ = [list](const std::vector<system_state_entry>& components) {
    list->ShowSystemState(components);
  };
  list_index_ = [list](const std::string& name) -> int32_t { return list->FindItemByName(name); };
  // An entry that cannot be selected keeps that state whatever its row says.
  list_row_ = [list](const std::string&, int state, int32_t index) {
    if (list->GetCheckState(index) != selection::check::not_selectable)
      list->SetRowState(index, state);
  };
  // Each control's lists follow the other's; the owner hears of every change.
  paths_.set_owner([this](const std::vector<std::string>& in, const std::vector<std::string>& ex) {
    if (list_ != nullptr) list_->PathSet().assign(in, ex);
    if (selection_owner* o = SelectionOwner()) o->selection_paths_changed(in, ex);
  });
}

// Both trees share one set of globals; the table number picks the folder that belongs to this
// tree.
uint32_t check_shell_tree::CurrentFolder() const {
  const selection_globals& g = selection_state();
  return table_ == 0 ? g.backup_folder.load() : g.restore_folder.load();
}

// Toggling and path lookup both use this form of the path, so a row and its item are compared like
// with like in either mode.
std::string check_shell_tree::PathOf(const wxTreeItemId& item) const {
  return table_ == 0 ? GetItemPath(item) : GetJoinedItemPath(item);
}

void check_shell_tree::OnLeftDown(wxMouseEvent& event) {
  int flags = 0;
  const wxTreeItemId item = HitTest(event.GetPosition(), flags);
  // A press on the expand button goes straight to the control: it neither records the item nor
  // makes it the clicked one.
  if (!item.IsOk() || (flags & wxTREE_HITTEST_ONITEMBUTTON) != 0) {
    event.Skip();
    return;
  }
  const bool on_box = (flags & wxTREE_HITTEST_ONITEMSTATEICON) != 0;
  // Called for a press on the label too. With `on_box` false the item is recorded and the owner
  // told, but nothing is ticked.
  ToggleItem(item, on_box);
  // A press on the check box does not select the item; any other press does.
  if (!on_box) event.Skip();
}

void check_shell_tree::OnMotion(wxMouseEvent& event) {
  int flags = 0;
  const wxTreeItemId item = HitTest(event.GetPosition(), flags);
  // A check box that can be clicked shows the hand.
  const bool on_box = item.IsOk() && (flags & wxTREE_HITTEST_ONITEMSTATEICON) != 0 &&
                      GetCheckState(item) != selection::check::not_selectable;
  // The cursor is set only when the pointer enters or leaves a usable box, not on each mouse move.
  if (on_box != check_cursor_) {
    check_cursor_ = on_box;
    SetCursor(on_box ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
  }
  event.Skip();
}

void check_shell_tree::OnKeyDown(wxKeyEvent& event) {
  selection_globals& g = selection_state();
  // Cleared for every key, so that only an arrow key, handled below, leaves it set.
  g.record_on_select = false;
  switch (event.GetKeyCode()) {
    case WXK_SPACE: {
      // The focused item wins over the selected one. Once the item is toggled the event is not
      // skipped, which keeps the control from handling Space itself; with no item at all the key
      // passes on.
      const wxTreeItemId caret = GetFocusedItem().IsOk() ? GetFocusedItem() : GetSelection();
      if (caret.IsOk()) {
        ToggleItem(caret, true, true);
        return;
      }
      break;
    }
    case WXK_LEFT:
    case WXK_UP:
    case WXK_RIGHT:
    case WXK_DOWN:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_UP:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD_DOWN:
      // The caret moves: the folder it reaches is recorded before it is shown.
      g.record_on_select = true;
      if (selection_owner* o = SelectionOwner()) o->selection_clicked();
      break;
    default:
      break;
  }
  event.Skip();
}

void check_shell_tree::ToggleItem(const wxTreeItemId& item, bool on_state_icon, bool by_key) {
  node* n = NodeOf(item);
  if (n == nullptr) return;
  selection_globals& g = selection_state();
  // Must be set before ToggleCheck runs: CompleteClickedItem, reached through ApplyChangedRows,
  // finds the item to complete by this id.
  g.clicked_item = n->id;
  g.record_on_select = false;
  if (!by_key) {
    g.expanding = false;
    g.list_renumbered = false;
  }
  bool unchecked = false;
  {
    // The lock ends with this block, so the tree can repaint before the guard below puts its
    // question. For a mouse press it also covers the recording; for Space it starts only after the
    // children have been given their images.
    std::optional<wxWindowUpdateLocker> lock;
    if (!by_key) lock.emplace(this);
    const int shown = GetCheckState(item);
    if (shown != 0 && shown != selection::check::not_selectable) {
      // The totals can be adjusted by this item alone only when it was wholly ticked or wholly
      // cleared. From a partial state, 3 for example, the flag is false.
      g.totals_incremental = shown == 1 || shown == 2;
      // The item gets its row first, since the toggle that follows works on the table rather than
      // on the images.
      if (!n->special) RecordItem(item, 1, ListIndexOf(item));
    }
    if (on_state_icon) {
      if (by_key && shown != selection::check::not_selectable && ItemHasChildren(item)) {
        // Space first gives the item's content the image the item shows.
        wxWindowUpdateLocker children_lock(this);
        SetCheckImageRecursive(item, item, shown);
      }
      if (by_key) lock.emplace(this);
      unchecked = ToggleCheck(item, shown);
    }
    if (selection_owner* o = SelectionOwner()) o->selection_clicked();
  }
  // The guard asks once the tree shows the untick. When the user keeps the disaster-recovery
  // selection, the same click ticks the item again.
  if (unchecked && keep_dr_selection(this, SelectionOwner(), table_, false))
    ToggleItem(item, on_state_icon, by_key);
}

bool check_shell_tree::ToggleCheck(const wxTreeItemId& item, int shown) {
  wxBusyCursor busy;
  const selection_globals& g = selection_state();
  toggle_request request;
  request.path = PathOf(item);
  request.shown = shown;
  request.table = table_;
  // Worked out before the toggle, while the images still show the old selection. An item that is
  // not selected has nothing to clear, so its flag is left alone.
  if (is_selected_state(shown)) request.uncheck_other_content = UncheckOtherContent(item);
  special_guard guard;
  guard.set_has_directory = g.set_has_directory;
  // The restore mode is looked up only when the backup set holds the directory.
  guard.directory_restore_mode = g.set_has_directory && directory_restore_mode();
  guard.tell_refused = [this] {
    show_message(this, text_id::directory_running, wxOK | wxICON_EXCLAMATION);
  };
  // The callback turns a row's item id back into a tree item. An id that names no item yields an
  // invalid one, for which HasOtherSelectedContent answers 0.
  const toggle_result result = toggle_check(
      request, [this](uint32_t id) { return HasOtherSelectedContent(ItemOf(id)); }, guard);
  // With any other outcome the image stays and neither the owner nor the toggle handler is told.
  // The changed rows are still applied below, and the false result keeps the disaster-recovery
  // guard from asking.
  if (result.outcome == toggle_outcome::checked || result.outcome == toggle_outcome::unchecked) {
    const bool added = result.outcome == toggle_outcome::checked;
    SetCheckImage(item, result.shown);
    if (selection_owner* o = SelectionOwner())
      o->selection_changed(without_trailing_backslash(request.path), added, table_);
    if (toggled_)
      toggled_(without_trailing_backslash(request.path), added, shown == 1 || shown == 2);
    // Both steps come before ApplyChangedRows, which finds tree items and list entries by the ids
    // and indexes stored in the rows. Rows not yet tied to an item would be passed over there.
    if (result.rows_changed) {
      if (list_ != nullptr) list_->RenumberRows();
      RegisterPartialRows();
    }
  }
  ApplyChangedRows();
  return result.outcome == toggle_outcome::unchecked;
}

// Tells the toggle whether the folder above the item keeps other selected content. The folder is
// looked for in three ways: the tree parent, then the item that the table names as the row's
// parent, and last the folder's content itself.
int check_shell_tree::UncheckOtherContent(const wxTreeItemId& item) const {
  const wxTreeItemId parent = GetItemParent(item);
  if (parent.IsOk() && parent != GetRootItem()) return HasOtherSelectedContent(parent);
  // A root-level item: its folder, when the table knows an item for it.
  int file_id = selection::GetFileID2(IdOf(item), table_);
  if (file_id != 0) {
    const uint32_t up = selection::GetParentHTreeItem(file_id, table_);
    if (up != 0) return HasOtherSelectedContent(ItemOf(up));
  }
  const std::string path = without_trailing_backslash(PathOf(item));
  // The last resort works only for the backup table and a row that is wholly ticked. If the folder
  // holds nothing but this item the answer is 0; any second entry makes it 1.
  if (table_ != 0 || exact_row_state(path, table_) != selection::check::checked) return 0;
  const std::string folder = parent_path_of(path);
  if (folder.empty()) return 0;
  for (const folder_entry& e : folder_entries_of(folder))
    if (e.path != path) return 1;
  return 0;
}

int check_shell_tree::HasOtherSelectedContent(const wxTreeItemId& folder) const {
  if (!folder.IsOk() || GetChildrenCount(folder, false) == 0) return 0;
  int selected = 0;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = GetFirstChild(folder, cookie); c.IsOk(); c = GetNextChild(folder, cookie))
    if (is_selected_state(GetCheckState(c))) ++selected;
  // The child being changed still shows its old image and counts as one, so two selected children
  // mean at least one other. A count of one may be that child itself, which is why the files are
  // looked at next.
  if (selected >= 2) return 1;
  if (selected == 0) return 0;
  // One selected subfolder: the folder's files decide.
  const uint32_t id = IdOf(folder);
  // For the current folder the paired list already shows the files, so it answers without the
  // folder being read.
  if (id == CurrentFolder() && list_ != nullptr) return list_->HasSelectedFile() ? 1 : 0;
  if (table_ != 0 || selection::IsSelectedDirectory(id, table_) != 1) return 0;
  // Subfolders were counted through their tree items above, so only files matter here. A file
  // without a row of its own counts as selected content, because its folder has just been found
  // selected.
  for (const folder_entry& e : folder_entries_of(GetItemPath(folder))) {
    if (e.folder) continue;
    // The selection library's IsChecked answers 1 for a row outside states 2, 3 and 4.
    const int file_id = exact_file_id(e.path, table_);
    if (file_id == 0 || selection::IsChecked(file_id, table_) == 1) return 1;
  }
  return 0;
}

void check_shell_tree::ApplyChangedRows() {
  const uint32_t current = CurrentFolder();
  wxTreeItemId current_alias;
  for (const changed_row& r : take_changed_rows(table_)) {
    // States outside 1 to 5 have no check image and are dropped.
    if (r.state < selection::check::unchecked || r.state > selection::check::not_selectable)
      continue;
    // Only ids that still name an item are shown; a row may outlive its item.
    const wxTreeItemId item = ItemOf(r.tree_item);
    if (r.find && item.IsOk() && r.tree_item == current) CompleteChildStates(item, r.state);
    if (item.IsOk()) SetItemState(item, r.state);
    // A folder may appear at two places in the tree, and both items take the row's state. When the
    // second one is the current folder it is remembered, so that the list follows even though the
    // click was on the other item.
    if (const wxTreeItemId alias = ItemOf(r.alias_item); alias.IsOk()) {
      SetItemState(alias, r.state);
      if (r.alias_item == current) current_alias = alias;
    }
    if (list_row_ && r.list_item >= 0) list_row_(r.path, r.state, r.list_item);
  }
  // Runs after the loop because it acts on the clicked item's final image. The list is refreshed
  // last, once the tree's images are settled.
  CompleteClickedItem(current_alias);
  if (list_ != nullptr) list_->RefreshStates();
}

// The folders whose rows the table holds wholly ticked (state 2) or cleared (1) show their
// children the same, since a child of such a folder can be nothing else.
void check_shell_tree::ShowDirectoryChildren(int state) {
  std::vector<uint32_t> folders;
  uint32_t item = 0, alias = 0;
  // The ids are gathered first and the images set afterwards. An id that names no item, such as
  // that of a missing alias, is skipped in the second loop.
  while (selection::GetDirectoryHTreeItems(item, alias, state == 2 ? 1 : 0, table_) == 1) {
    folders.push_back(item);
    folders.push_back(alias);
  }
  for (uint32_t id : folders) {
    const wxTreeItemId folder = ItemOf(id);
    if (!folder.IsOk()) continue;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = GetFirstChild(folder, cookie); c.IsOk(); c = GetNextChild(folder, cookie))
      if (GetCheckState(c) != selection::check::not_selectable) SetItemState(c, state);
  }
}

// A partly ticked folder: every child folder the table does not hold unticked is ticked.
void check_shell_tree::CompleteUnselectedChildren(const wxTreeItemId& folder) {
  struct unselected {
    uint32_t item, alias;
    std::string path;
    int state;
  };
  // All rows are read before any is written, so AddFilesRecord below does not change the table in
  // the middle of this walk.
  std::vector<unselected> rows;
  unselected u{};
  while (selection::GetUnselectedHTreeItems(IdOf(folder), u.item, u.alias, u.path, u.state,
                                            table_) == 1)
    rows.push_back(u);
  std::set<uint32_t> kept;
  for (unselected& row : rows) {
    if (row.item == 0) {
      // A row recorded without its item (from the list): tie it to the item now.
      const wxTreeItemId found = FindItemByPath(row.path);
      // A row without an item in the tree has no child image to protect, so it can be left out of
      // `kept`.
      if (!found.IsOk()) continue;
      row.item = IdOf(found);
      int state = row.state;
      selection::AddFilesRecord(row.path.c_str(), 0, 1, row.item, -1, state, 0, 0, 0, table_,
                                ordinary_item, 0, only_child_flag(parent_path_of(row.path)));
    }
    kept.insert(row.item);
    if (row.alias != 0) kept.insert(row.alias);
  }
  wxTreeItemIdValue cookie;
  // Suppose children A, B and C all show 1 and only A has an unselected row: B and C become 2 and
  // A stays 1. Children showing any other state are not touched.
  for (wxTreeItemId c = GetFirstChild(folder, cookie); c.IsOk(); c = GetNextChild(folder, cookie))
    if (kept.count(IdOf(c)) == 0 && GetCheckState(c) == selection::check::unchecked)
      SetItemState(c, selection::check::checked);
}

void check_shell_tree::CompleteClickedItem(const wxTreeItemId& current_alias) {
  const selection_globals& g = selection_state();
  // The clicked item may have gone since the click; its id then names nothing and there is nothing
  // to complete.
  const wxTreeItemId clicked = ItemOf(g.clicked_item);
  if (!clicked.IsOk()) return;
  const int state = GetCheckState(clicked);
  const bool special = item_kind_of(to_utf8(GetItemText(clicked))) != ordinary_item;
  // The list shows the clicked folder either directly or through its alias. The alias counts only
  // for ordinary items.
  const bool current = IdOf(clicked) == CurrentFolder() || (current_alias.IsOk() && !special);
  switch (state) {
    case selection::check::unchecked:
    case selection::check::checked:
      if (special) return;
      ShowDirectoryChildren(state);
      if (list_ != nullptr && current) list_->SetAllStates(state);
      return;
    case selection::check::partly_with_entry:
      CompleteUnselectedChildren(clicked);
      return;
    default:
      return;  // 4: the list reads its rows' states
  }
}

void check_shell_tree::CompleteChildStates(const wxTreeItemId& item, int state) {
  if (!item.IsOk() || (state != selection::check::unchecked && state != selection::check::checked))
    return;
  // A folder that was never expanded has no children to mark, so ticking lists them first.
  // Clearing works only on those already there.
  if (state == selection::check::checked && GetChildrenCount(item, false) == 0) ListChildren(item);
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = GetFirstChild(item, cookie); c.IsOk(); c = GetNextChild(item, cookie))
    if (GetCheckState(c) != selection::check::not_selectable) SetItemState(c, state);
  // While a job is being loaded the list is left alone, even for the current folder.
  if (IdOf(item) == CurrentFolder() && !selection_state().loading_job && list_ != nullptr)
    list_->SetAllStates(state);
}

void check_shell_tree::RegisterPartialRows() {
  std::vector<std::pair<int, int>> partial;  // file id, state
  int file_id = 0, state = 0;
  // Two levels of reading: first every partly selected row, then, for each, the paths below it
  // that were ticked or cleared. Each set is complete before items are opened and rows written.
  while (selection::GetPartialInclAndExclFileIDs(file_id, state, table_) == 1)
    partial.emplace_back(file_id, state);
  for (const auto& [id, partial_state] : partial) {
    std::vector<std::string> paths;
    for (std::string path; selection::GetInclAndExclPaths(id, partial_state, path, table_) == 1;)
      paths.push_back(path);
    for (const std::string& path : paths) {
      // Opening the path may list folders the user has not expanded yet. If a step is not found,
      // the row stays without an item.
      const wxTreeItemId item = OpenItemByPath(path);
      if (!item.IsOk()) continue;
      int recorded = partial_state;
      selection::AddFilesRecord(path.c_str(), 1, 0, IdOf(item), -1, recorded, 0, 0, 0, table_,
                                ordinary_item, 0, 0);
    }
  }
}

void check_shell_tree::ListChildren(const wxTreeItemId& item) {
  node* n = NodeOf(item);
  if (n == nullptr) return;
  if (table_ == 0) {
    FillFolder(item);
  } else if (!n->expanded_once && explorer_ != nullptr) {
    n->expanded_once = true;
    explorer_->ExpandItem(*this, item, GetJoinedItemPath(item));
  }
}

wxTreeItemId check_shell_tree::ChildByPath(const wxTreeItemId& parent, const std::string& path) {
  // The first pass looks at the children already present; only when none matches are they listed
  // and searched once more. This avoids reading a folder again for a child the tree already has.
  for (int pass = 0; pass < 2; ++pass) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = GetFirstChild(parent, cookie); c.IsOk(); c = GetNextChild(parent, cookie))
      if (without_trailing_backslash(PathOf(c)) == path) return c;
    if (pass == 0) ListChildren(parent);
  }
  return {};
}

wxTreeItemId check_shell_tree::OpenItemByPath(std::string_view path) {
  // Each step is the whole path so far, not a single name: "C:", then "C:\Docs", then
  // "C:\Docs\Work", each compared with the full path of an item.
  const std::vector<std::string> steps = cumulative_paths(path);
  if (steps.empty() || !GetRootItem().IsOk()) return {};
  wxTreeItemId at;
  // The first step is a root item, or a drive or share below My Computer or My Network Places.
  wxTreeItemIdValue cookie;
  for (wxTreeItemId r = GetFirstChild(GetRootItem(), cookie); r.IsOk() && !at.IsOk();
       r = GetNextChild(GetRootItem(), cookie))
    if (without_trailing_backslash(PathOf(r)) == steps.front()) at = r;
  // Reached with `at` still invalid only if no root item matched. A drive is then looked for one
  // level down, which may list My Computer or My Network Places.
  for (wxTreeItemId r = GetFirstChild(GetRootItem(), cookie); r.IsOk() && !at.IsOk();
       r = GetNextChild(GetRootItem(), cookie)) {
    const node* n = NodeOf(r);
    if (n != nullptr &&
        (n->item.kind == shell_kind::my_computer || n->item.kind == shell_kind::network_places))
      at = ChildByPath(r, steps.front());
  }
  // One missing level makes the whole result invalid; the deepest folder that was reached is not
  // returned.
  for (size_t i = 1; i < steps.size() && at.IsOk(); ++i) at = ChildByPath(at, steps[i]);
  return at;
}

}  // namespace qr::desktop
