// The check-box tree's right-click menu: Select or Deselect an item by the inclusion and
// exclusion lists alone. This road changes images and the two lists; the selection table is
// left as it is.
#include <wx/menu.h>
#include <wx/utils.h>

#include "desktop/backup/window/check_shell_list.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "selection/selection_codes.h"

namespace qr::desktop {

namespace {

// The command ids double as check states, so ToggleByMenu takes the menu's answer as it is. Select
// is offered on an item showing 1, Deselect on one showing 2 or a partial state.
constexpr int deselect_command = selection::check::unchecked;  // 1
constexpr int select_command = selection::check::checked;      // 2

}  // namespace

void check_shell_tree::OnItemMenu(wxTreeEvent& event) {
  const wxTreeItemId item = event.GetItem();
  const int shown = GetCheckState(item);
  if (!item.IsOk() || shown == 0 || shown == selection::check::not_selectable) return;
  const int command = shown == selection::check::unchecked ? select_command : deselect_command;
  wxMenu menu;
  menu.Append(command, command == select_command ? "&Select" : "&Deselect");
  // Closing the menu without a choice returns an id that matches neither command, and nothing is
  // toggled.
  const int chosen = GetPopupMenuSelectionFromUser(menu, event.GetPoint());
  if (chosen == command) ToggleByMenu(item, command);
}

void check_shell_tree::ToggleByMenu(const wxTreeItemId& item, int command) {
  const int shown = GetCheckState(item);
  if (!item.IsOk() || shown == 0 || shown == selection::check::not_selectable) return;
  // The command must fit the image: Select needs an item showing 1, Deselect any other selectable
  // state. A Deselect on an item already showing 1 ends here, before the lists are touched.
  if ((command == select_command) != (shown == selection::check::unchecked)) return;
  wxBusyCursor busy;
  const std::string path = PathOf(item);
  int image = selection::check::unchecked;
  if (shown == selection::check::unchecked) {
    image = selection::check::checked;
    // Asked before the lists change, because the answer decides between lifting exclusions and
    // adding an inclusion.
    const bool was_excluded = paths_.is_excluded(path);
    paths_.remove_paths_containing(path);
    if (was_excluded)
      paths_.remove_excludes_under(path);
    else if (!paths_.is_covered_by_include(path, true))
      paths_.include_path(path);
  } else {
    paths_.remove_paths_containing(path);
    paths_.exclude_path(path);
  }
  SetCheckImage(item, image);
  // With the item as both start and stop, the walk covers its descendants only; its siblings keep
  // their images, and its own was set just above.
  SetCheckImageRecursive(item, item, image);
  RecomputeAncestorImages(item);
  if (list_ == nullptr) return;
  if (IdOf(item) == CurrentFolder()) {
    list_->SetAllStates(image);
  } else {
    // The list's folders show their own items' images.
    for (long i = 0; i < long(list_->Entries().size()); ++i) {
      const folder_entry& e = list_->Entries()[i];
      if (!e.folder) continue;
      if (const wxTreeItemId own = FindItemByPath(e.path); own.IsOk())
        list_->SetRowState(i, GetCheckState(own));
    }
  }
  // The ancestor walk counts only tree children, so a ticked file in the list is invisible to it.
  // If the parent is the current folder and came out as 1, one ticked list entry is enough to make
  // it partly selected.
  const wxTreeItemId parent = GetItemParent(item);
  if (parent.IsOk() && IdOf(parent) == CurrentFolder() &&
      GetCheckState(parent) == selection::check::unchecked) {
    for (long i = 0; i < long(list_->Entries().size()); ++i)
      if (list_->GetCheckState(i) == selection::check::checked) {
        SetCheckImage(parent, selection::check::partly_with_entry);
        break;
      }
  }
}

void check_shell_tree::RecomputeAncestorImages(const wxTreeItemId& item) {
  const wxTreeItemId first_root = FirstRootItem();
  // The walk goes upwards so that each folder is judged by children whose images are already up to
  // date.
  for (wxTreeItemId a = GetItemParent(item); a.IsOk() && a != GetRootItem(); a = GetItemParent(a)) {
    const int own = GetCheckState(a);
    if (own == selection::check::not_selectable) break;
    int expected = 0, last = 0, count = 0;
    bool mixed = false;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = GetFirstChild(a, cookie); c.IsOk(); c = GetNextChild(a, cookie)) {
      int s = GetCheckState(c);
      if (s == selection::check::partly_without_entry) s = selection::check::partly_with_entry;
      ++count;
      last = s;
      // One partly selected child settles the folder, so the remaining children need not be read.
      if (s == selection::check::partly_with_entry) {
        mixed = true;
        break;
      }
      if (count == 1)
        expected = s == selection::check::unchecked ? selection::check::unchecked
                                                    : selection::check::checked;
      else if (s != expected)
        mixed = true;
    }
    if (count == 0) continue;
    // Children 2 and 2 give 2; children 1 and 2 give a mixed folder, hence partly selected. A lone
    // child that turned 1 under a folder showing 2 also gives partly selected.
    int state = mixed ? int(selection::check::partly_with_entry) : last;
    // A folder may hold files besides its only subfolder: it is then partly selected.
    if (count == 1 && !mixed &&
        ((own == selection::check::checked && last == selection::check::unchecked) ||
         (own == selection::check::unchecked && last != selection::check::unchecked)))
      state = selection::check::partly_with_entry;
    SetCheckImage(a, state);
    if (a == first_root) break;
  }
}

}  // namespace qr::desktop
