/*
 * Turns a backup set's file index, read through the model, into tree items and list rows.
 * ShowBackupSet empties both panes, opens the set and adds its top level. From then on the tree's
 * handlers drive the work: ExpandItem adds a folder's children and ShowFolderContents fills the
 * list. Item ids are recorded in the model under their paths, which ties a catalogued path to the
 * tree item that carries its tick. AttachControls has to come first, as the panes are used without
 * a null check.
 */
#include "desktop/restore/window/catalog_explorer_window.h"

#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <exception>

#include "desktop/backup/selection_globals.h"
#include "desktop/backup/window/check_shell_list.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "selection/qrselection.h"

namespace qr::desktop {
namespace {

constexpr int not_selectable = 5;
constexpr int folder_kind = 6;

std::vector<check_shell_list::catalog_row> list_rows(const std::vector<explorer_row>& rows) {
  std::vector<check_shell_list::catalog_row> out;
  for (const explorer_row& r : rows) {
    // Filled in place: of a row built aside and moved in, GCC's optimised build says, wrongly,
    // that it may be read before it is written.
    check_shell_list::catalog_row& c = out.emplace_back();
    c.entry.name = r.item.name;
    c.entry.path = r.item.path;
    c.entry.folder = r.item.folder;
    c.entry.size = r.item.size;
    c.size = r.size_text;
    c.type = r.type_text;
    c.date = r.date_text;
    c.not_selectable = r.state == not_selectable;
  }
  return out;
}

}  // namespace

CCatalogExplorer::CCatalogExplorer(std::string data_folder, profile_visibility profiles)
    : data_folder_(std::move(data_folder)), model_(std::move(profiles)) {}

void CCatalogExplorer::AttachControls(check_shell_tree* tree, check_shell_list* list) {
  tree_ = tree;
  list_ = list;
  tree_->SetExpander([this](const wxTreeItemId& item) { ExpandItem(item); });
  tree_->SetFolderShownHandler([this](const wxTreeItemId& item) { ShowFolderContents(item); });
  tree_->SetListIndexLookup(
      [this](const std::string& name) -> int32_t { return int32_t(list_->FindItemByName(name)); });
  // The tree shows a tick on the list's rows too (a ticked folder's content ticked); it keeps
  // the handlers set above.
  tree_->SetListCtrl(list_);
}

// Both panes go together, so the list cannot go on showing rows of a set whose tree is gone.
void CCatalogExplorer::EmptyPanes() {
  selection_globals& g = selection_state();
  // Deleting items can make a tree control report selection changes; the flag is up just for that
  // time.
  g.suppress_sel_change = true;
  tree_->DeleteAllItems();
  g.suppress_sel_change = false;
  g.restore_folder = 0;
  list_->ShowCatalogRows({}, {});
}

// A negative icon leaves both images at -1. Otherwise icon 3 gets the image of kind 6, icon 9
// keeps its own, and icon 1 gets the folder image plus the open one for when it is selected.
wxTreeItemId CCatalogExplorer::Insert(const wxTreeItemId& parent, const explorer_item& item,
                                      bool children_listed) {
  const int state = item.not_selectable ? not_selectable : 1;
  int image = -1, selected = -1;
  if (item.icon >= 0) {
    // Kinds below the folder's show as folders; the open one marks the selected folder.
    image = tree_->GetTypeIconIndex(item.icon < folder_kind ? folder_kind : item.icon, false);
    if (item.icon == 1) selected = tree_->GetTypeIconIndex(folder_kind, true);
  }
  return tree_->AppendCatalogItem(parent, item.name, item.path, item.has_children, state, image,
                                  selected, children_listed);
}

set_open_result CCatalogExplorer::ShowBackupSet(uint32_t set_number) {
  wxWindowUpdateLocker lock(tree_);
  try {
    EmptyPanes();
    // The panes are already empty here, so this return needs no cleanup.
    if (model_.open_set(set_number, data_folder_) != 0) return set_open_result::unable_to_open;
    fill_set_top();
    // Asked after the top level is filled, because the model's lists carry no error themselves. A
    // nonzero answer falls through to the same cleanup as an exception.
    if (model_.take_listing_failure() == 0) return set_open_result::shown;
  } catch (const std::exception&) {
    // A set that cannot be shown whole is not shown at all.
  }
  EmptyPanes();
  return set_open_result::unknown_error;
}

void CCatalogExplorer::fill_set_top() {
  wxTreeItemId first;
  bool first_root_recorded = false;
  for (const explorer_item& item : model_.top_level_folders()) {
    // The first root's subfolders come with it; a later root stands beside it.
    const bool at_top = !first.IsOk() || item.top_level;
    // The first item goes to the top whatever its flag. With C:, Users, Windows and D:, of which
    // C: and D: are top-level, Users and Windows go under C: and D: stands beside it. Only the
    // first is marked as having its children listed, since they follow in this loop.
    const wxTreeItemId added = Insert(at_top ? wxTreeItemId() : first, item, !first.IsOk());
    if (!first.IsOk()) first = added;
    const uint32_t id = tree_->IdOf(added);
    if (item.top_level) {
      model_.record_top_level(item, id, tree_->GetCheckState(added));
      if (!first_root_recorded) selection_state().restore_folder = id;
      first_root_recorded = true;
    } else {
      model_.record_tree_item(item.path, id);
    }
  }
  if (first.IsOk()) tree_->Expand(first);
  list_->ShowCatalogRows(first, list_rows(model_.top_level_rows()));
}

void CCatalogExplorer::ExpandItem(const wxTreeItemId& item) {
  wxWindowUpdateLocker lock(tree_);
  // Children already present are not looked for, so a second call for the same item would add them
  // again.
  for (const explorer_item& child : model_.subfolders(GetItemPath(item))) {
    const wxTreeItemId added = Insert(item, child, false);
    model_.record_tree_item(child.path, tree_->IdOf(added));
  }
}

void CCatalogExplorer::ShowFolderContents(const wxTreeItemId& item) {
  if (!item.IsOk()) return;
  const std::string folder = GetItemPath(item);
  const int folder_state = tree_->GetCheckState(item);
  std::vector<explorer_row> rows;
  {
    wxBusyCursor busy;
    rows = model_.folder_rows(folder, folder_state, [this](const std::string& path) {
      // The path is looked up in table 1; a folder with no tree item yet answers state 0.
      uint32_t id = 0;
      selection::GetHTreeItem(path.c_str(), id, 1);
      const wxTreeItemId shown = tree_->ItemOf(id);
      return shown.IsOk() ? tree_->GetCheckState(shown) : 0;
    });
    for (const explorer_row& r : rows) {
      if (!r.item.folder) continue;
      if (const wxTreeItemId shown = tree_->FindItemByPath(r.item.path); shown.IsOk())
        model_.record_tree_item(r.item.path, tree_->IdOf(shown));
    }
  }
  list_->ShowCatalogRows(item, list_rows(rows));
  // The state recorded is the one read before the rows were built, so it matches what the list
  // shows.
  model_.record_shown_folder(folder, tree_->IdOf(item), folder_state);
}

std::string CCatalogExplorer::GetItemPath(const wxTreeItemId& item) const {
  return tree_->GetJoinedItemPath(item);
}

}  // namespace qr::desktop
