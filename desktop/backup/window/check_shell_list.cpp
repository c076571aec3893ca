/*
 * Shows the content of the tree's current folder as a virtual list with check boxes, and turns
 * clicks, the space bar and menu commands into selection changes. The vectors entries_, states_
 * and, in restore mode, catalog_rows_ share one row index, so whatever reorders one must reorder
 * the others. Each fill ends in ShowEntries or ShowCatalogRows, which read the states before they
 * sort. ToggleItem works through the selection database and lets the tree redraw the changed rows,
 * while SetCheckByMenu edits the include and exclude paths and sets the images itself.
 */
#include "desktop/backup/window/check_shell_list.h"

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <ctime>
#include <memory>

#include "desktop/app/time_text.h"
#include "desktop/backup/check_toggle.h"
#include "desktop/backup/selection_globals.h"
#include "desktop/backup/selection_owner.h"
#include "desktop/backup/tree_rows.h"
#include "desktop/backup/tree_texts.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "desktop/backup/window/dr_warning_dialog.h"
#include "desktop/backup/window/state_images.h"
#include "desktop/controls/list_column_fit.h"
#include "selection/qrselection.h"
#include "selection/selection_codes.h"

namespace qr::desktop {

namespace {

// Side of one square picture. A row's image is 2 * n wide, with the check box in the left half and
// the type icon in the right; ImageOf draws by this split and BoxAt hit-tests by it.
constexpr int n = check_image_size;

// Windows file time (100 ns since 1601) as every list shows a time.
wxString time_text(uint64_t written) {
  if (written == 0) return {};
  // Whole seconds since 1601, less the seconds from 1601 to 1970, give Unix time. For example
  // 116,444,736,000,000,000 / 10,000,000 is 11,644,473,600, which becomes 0, the start of 1970. A
  // zero file time has already returned an empty cell.
  const std::time_t t = static_cast<std::time_t>(written / 10'000'000ULL) - 11'644'473'600LL;
  return wxString::FromUTF8(FormatTimeText(t));
}

// A picture without a drive kind is a plain folder or file. A drive kind that has no case of its
// own gets the hard-disk icon too.
wxArtID art_of(const list_picture& picture) {
  if (!picture.drive) return picture.folder ? wxART_FOLDER : wxART_NORMAL_FILE;
  switch (*picture.drive) {
    case drive_icon::removable:
      return wxART_REMOVABLE;
    case drive_icon::optical:
      return wxART_CDROM;
    case drive_icon::hard_disk:
      break;
  }
  return wxART_HARDDISK;
}

}  // namespace

check_shell_list::check_shell_list(wxWindow* parent, check_shell_tree* tree)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL),
      tree_(tree) {
  images_ = new wxImageList(2 * n, n, true);
  // SetImageList leaves the ownership with the caller, so the destructor deletes images_.
  // AssignImageList would hand it over and make that a second delete.
  SetImageList(images_, wxIMAGE_LIST_SMALL);
  AppendColumn("Name", wxLIST_FORMAT_LEFT, 220);
  AppendColumn("Size", wxLIST_FORMAT_RIGHT, 90);
  AppendColumn("Type", wxLIST_FORMAT_LEFT, 150);
  AppendColumn("Modified", wxLIST_FORMAT_LEFT, 160);
  size_list_columns(*this);  // until rows come, the headers' widths
  // The rows' window (a child of the control, whose class is the toolkit's own) takes the
  // presses and keys.
  rows_ = this;
  // The addresses are compared as void pointers so that the child's class need not be known here.
  // If no child matches, rows_ stays the control itself.
  for (wxWindow* child : GetChildren())
    if (static_cast<const void*>(child) == static_cast<const void*>(m_mainWin)) rows_ = child;
  rows_->Bind(wxEVT_LEFT_DOWN, &check_shell_list::OnLeftDown, this);
  rows_->Bind(wxEVT_MOTION, &check_shell_list::OnMotion, this);
  rows_->Bind(wxEVT_KEY_DOWN, &check_shell_list::OnKeyDown, this);
  rows_->Bind(wxEVT_LEFT_DCLICK, &check_shell_list::OnDoubleClick, this);
  Bind(wxEVT_LIST_ITEM_ACTIVATED, &check_shell_list::OnActivated, this);
  Bind(wxEVT_LIST_COL_CLICK, &check_shell_list::OnColumnClick, this);
  Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &check_shell_list::OnRightClick, this);
  // Each control's lists follow the other's; the owner hears of every change.
  paths_.set_owner([this](const std::vector<std::string>& in, const std::vector<std::string>& ex) {
    tree_->PathSet().assign(in, ex);
    if (selection_owner* o = SelectionOwner()) o->selection_paths_changed(in, ex);
  });
}

// Null when owner_ is unset or is no selection_owner, so calls made through the result are guarded
// by a test.
selection_owner* check_shell_list::SelectionOwner() const {
  return dynamic_cast<selection_owner*>(owner_);
}

check_shell_list::~check_shell_list() { delete images_; }

// Each pair of state and picture is drawn on first use and then found by its key. The stored index
// stays valid because images are only added to images_ here; removing one would shift the indexes
// after it.
int check_shell_list::ImageOf(int state, const list_picture& picture) const {
  const auto key = std::make_pair(state, picture);
  if (auto it = image_index_.find(key); it != image_index_.end()) return it->second;
  // The check box on the left, the type icon on the right, in one image.
  wxBitmap both(2 * n, n, 32);
  {
    // The block destroys the DC, and so releases the bitmap, before the bitmap goes to
    // images_->Add.
    wxMemoryDC dc(both);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    std::unique_ptr<wxImageList> checks(make_check_images());
    checks->Draw(state, dc, 0, 0, wxIMAGELIST_DRAW_TRANSPARENT);
    const wxBitmap icon = wxArtProvider::GetBitmap(art_of(picture), wxART_LIST, wxSize(n, n));
    if (icon.IsOk()) dc.DrawBitmap(icon, n, 0, true);
  }
  const int index = images_->Add(both);
  image_index_[key] = index;
  return index;
}

// The order matters. RefreshStates reads entries_ and folder_path_, so both are set first, and
// catalog_rows_ is emptied before it, or old not_selectable marks would land on new rows by index.
// ApplyOrder then needs one state for each entry. last_toggled_ is reset because it named a row of
// the former content.
void check_shell_list::ShowEntries(std::vector<folder_entry> entries,
                                   const std::string& folder_path) {
  wxWindowUpdateLocker lock(this);
  entries_ = std::move(entries);
  folder_path_ = folder_path;
  last_toggled_ = -1;
  catalog_rows_.clear();
  RefreshStates();
  ApplyOrder();
  SetItemCount(static_cast<long>(entries_.size()));
  size_list_columns(*this);
  Refresh();
}

// In table 0 the first root item lists its drives. An invalid item or a special node leaves the
// path empty, which shows an empty list.
void check_shell_list::ShowFolder(const wxTreeItemId& folder) {
  restore_folder_ = false;
  if (tree_->GetTable() == 0 && folder.IsOk() && folder == tree_->FirstRootItem()) {
    ShowDrives(folder);
    return;
  }
  std::string path;
  if (folder.IsOk() && !tree_->IsSpecialNode(folder)) path = tree_->GetItemPath(folder);
  ShowEntries(path.empty() ? std::vector<folder_entry>{} : folder_entries_of(path), path);
}

void check_shell_list::ShowDrives(const wxTreeItemId& computer) {
  // My Computer is no folder: its entries are the drives under it in the tree, by the paths
  // their rows carry ("C:").
  std::vector<folder_entry> drives;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId d = tree_->GetFirstChild(computer, cookie); d.IsOk();
       d = tree_->GetNextChild(computer, cookie)) {
    folder_entry e;
    e.name = tree_->GetItemText(d).utf8_string();
    e.path = without_trailing_backslash(tree_->GetItemPath(d));
    // OpenItem refuses entries that are not folders, so a drive must be marked as one to be opened
    // from the list.
    e.folder = true;
    if (const shell_item* item = tree_->ShellItemOf(d); item && item->kind == shell_kind::drive) {
      e.drive = true;
      e.drive_kind = item->drive_kind;
    }
    drives.push_back(std::move(e));
  }
  // With an empty folder path RefreshStates has no folder state to inherit, so a drive without a
  // row of its own shows clear.
  ShowEntries(std::move(drives), {});
}

// The components are listed as files under a made-up folder path, the system state text itself. A
// component without its own row therefore takes its tick from the row of that path, as a file does
// from its folder.
void check_shell_list::ShowSystemState(const std::vector<system_state_entry>& components) {
  restore_folder_ = false;
  std::vector<folder_entry> entries;
  for (const system_state_entry& c : components) {
    folder_entry e;
    e.name = c.text;
    e.path = std::string(system_state_text) + "\\" + c.text;
    entries.push_back(std::move(e));
  }
  ShowEntries(std::move(entries), system_state_text);
}

// Joins the tree's current folder and the entry's name: with the folder path C:\Docs, the entry
// a.txt gives C:\Docs\a.txt. Without a current folder the bare name is returned, and for an index
// outside the rows an empty string.
std::string check_shell_list::GetRestoreItemPath(long index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return {};
  const wxTreeItemId folder = tree_->ItemOf(tree_->CurrentFolder());
  const std::string path = folder.IsOk() ? tree_->GetJoinedItemPath(folder) : std::string();
  return path.empty() ? entries_[index].name : path + "\\" + entries_[index].name;
}

void check_shell_list::SortByColumn(int column) {
  order_.clicked(column);
  wxWindowUpdateLocker lock(this);
  ApplyOrder();
  // A direction other than 0 is marked as ascending.
  ShowSortIndicator(order_.column, order_.direction != 0);
  Refresh();
}

// ordered_rows gives the old indexes in their new order, and the vectors are rebuilt from it in
// one pass. With {2, 0, 1}, old row 2 becomes row 0 together with its state and catalogue texts.
// Entries are moved out, so an index must not occur twice. A negative column means that no sort
// was chosen and the rows stay as they came.
void check_shell_list::ApplyOrder() {
  if (order_.column < 0) return;
  const std::vector<size_t> rows = ordered_rows(entries_, order_);
  std::vector<folder_entry> entries;
  std::vector<int> states;
  std::vector<catalog_row> catalog_rows;  // restore mode keeps each row's texts beside it
  entries.reserve(rows.size());
  states.reserve(rows.size());
  for (size_t i : rows) {
    entries.push_back(std::move(entries_[i]));
    states.push_back(states_[i]);
    if (i < catalog_rows_.size()) catalog_rows.push_back(std::move(catalog_rows_[i]));
  }
  entries_ = std::move(entries);
  states_ = std::move(states);
  catalog_rows_ = std::move(catalog_rows);
  // The database keeps each row's list index: the tree finds the list's rows by it.
  RenumberRows();
}

void check_shell_list::OnColumnClick(wxListEvent& event) {
  // A click on the header outside the columns arrives as -1 and sorts nothing.
  if (event.GetColumn() >= 0) SortByColumn(event.GetColumn());
}

void check_shell_list::ShowCatalogRows(const wxTreeItemId& folder, std::vector<catalog_row> rows) {
  wxWindowUpdateLocker lock(this);
  // Stays set until ShowFolder or ShowSystemState fills the list. Meanwhile ToggleItem takes the
  // folder flag from the catalogue and OpenItem looks among the tree's children instead of opening
  // a local path.
  restore_folder_ = true;
  entries_.clear();
  folder_path_ = folder.IsOk() ? tree_->GetItemPath(folder) : std::string();
  last_toggled_ = -1;
  // The entries are copied out before rows is moved away. Both vectors then have the same length
  // and order, which lets the drawing code find a row's texts by the entry's index.
  for (const catalog_row& r : rows) entries_.push_back(r.entry);
  catalog_rows_ = std::move(rows);
  RefreshStates();
  ApplyOrder();
  SetItemCount(static_cast<long>(entries_.size()));
  size_list_columns(*this);
  Refresh();
}

void check_shell_list::RefreshStates() {
  const int table = tree_->GetTable();
  // An entry without a row of its own was never toggled: it is ticked when its folder is
  // ticked with everything below it or partly (3), else clear.
  const int folder_state = folder_path_.empty() ? 0 : exact_row_state(folder_path_, table);
  const int fallback = folder_state == selection::check::checked ||
                               folder_state == selection::check::partly_with_entry
                           ? selection::check::checked
                           : selection::check::unchecked;
  states_.assign(entries_.size(), fallback);
  // A not_selectable mark from the catalogue outranks a stored row, and a stored row outranks the
  // fallback. In a ticked folder, an entry stored as unchecked shows clear while a neighbour
  // without a row shows ticked.
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (i < catalog_rows_.size() && catalog_rows_[i].not_selectable)
      states_[i] = selection::check::not_selectable;
    else if (const int state = exact_row_state(entries_[i].path, table); state != 0)
      states_[i] = state;
  }
  Refresh();
}

// Changes what the row shows and nothing else; the selection database and the path lists are left
// to the caller.
void check_shell_list::SetRowState(long index, int state) {
  if (index < 0 || static_cast<size_t>(index) >= states_.size()) return;
  states_[index] = state;
  RefreshItem(index);
}

void check_shell_list::SetAllStates(int state) {
  for (int& s : states_)
    if (s != selection::check::not_selectable) s = state;
  Refresh();
}

bool check_shell_list::HasSelectedFile() const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (!entries_[i].folder && states_[i] != selection::check::unchecked &&
        states_[i] != selection::check::not_selectable)
      return true;
  return false;
}

void check_shell_list::RenumberRows() {
  const int table = tree_->GetTable();
  for (size_t i = 0; i < entries_.size(); ++i) {
    int32_t index = static_cast<int32_t>(i);
    selection::UpdateIItem(entries_[i].path.c_str(), index, table);
  }
}

int check_shell_list::GetCheckState(long index) const {
  return index >= 0 && static_cast<size_t>(index) < states_.size() ? states_[index] : 5;
}

// Compares the names exactly, case included, and returns the first match or -1.
long check_shell_list::FindItemByName(const std::string& name) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].name == name) return static_cast<long>(i);
  return -1;
}

// The virtual control asks for each cell when it draws it, so no text is stored in the control.
// Rows with a catalogue row beside them show its ready texts; the others derive size and type from
// the entry. The default case is the last column, the date.
wxString check_shell_list::OnGetItemText(long item, long column) const {
  if (item < 0 || static_cast<size_t>(item) >= entries_.size()) return {};
  const folder_entry& e = entries_[item];
  if (static_cast<size_t>(item) < catalog_rows_.size()) {
    const catalog_row& r = catalog_rows_[item];
    switch (column) {
      case 0:
        return wxString::FromUTF8(e.name);
      case 1:
        return wxString::FromUTF8(r.size);
      case 2:
        return wxString::FromUTF8(r.type);
      default:
        return wxString::FromUTF8(r.date);
    }
  }
  switch (column) {
    case 0:
      return wxString::FromUTF8(e.name);
    case 1:
      return wxString::FromUTF8(file_list_row_of(e).size);
    case 2:
      return wxString::FromUTF8(file_list_row_of(e).type);
    default:
      return time_text(e.written);
  }
}

int check_shell_list::OnGetItemImage(long item) const {
  if (item < 0 || static_cast<size_t>(item) >= entries_.size()) return -1;
  return ImageOf(GetCheckState(item), file_list_row_of(entries_[item]).picture);
}

// Records the item in the database, runs toggle_check, shows the new state, tells the owner and
// the toggled_ hook, and then lets the tree redraw. A row that is not selectable returns before
// the database or the owner hears of it.
void check_shell_list::ToggleItem(long index) {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return;
  selection_globals& g = selection_state();
  const int table = tree_->GetTable();
  bool unchecked = false;
  {
    wxWindowUpdateLocker lock(this);
    g.list_renumbered = false;
    last_toggled_ = -1;
    const folder_entry e = entries_[index];
    const int shown = GetCheckState(index);
    // True for a row shown as wholly clear or wholly ticked (1 or 2), false for a partly selected
    // one such as 3. The toggled_ hook below receives the same test.
    g.totals_incremental = shown == 1 || shown == 2;
    if (shown == selection::check::not_selectable) return;
    if (before_toggle_) before_toggle_();
    // Catalogue rows carry their paths; an entry without one is named after the folder.
    const std::string path = e.path.empty() ? GetRestoreItemPath(index) : e.path;
    if (item_kind_of(path) == ordinary_item) {
      item_record r;
      r.path = path;
      // A folder the tree shows is tied to its item, so that the tree redraws it too.
      if (const wxTreeItemId shown_item = tree_->FindItemByPath(path); shown_item.IsOk())
        r.tree_item = tree_->IdOf(shown_item);
      r.list_item = static_cast<int32_t>(index);
      // The state before the toggle; toggle_check works out the new one.
      r.state = shown;
      // A restore entry is no local path: the catalogue said whether it is a folder.
      if (restore_folder_) r.folder = e.folder ? 1 : 0;
      r.only_child = !restore_folder_ && entries_.size() == 1 ? 1 : 0;
      record_item(r, table, {});
    }
    toggle_request request;
    request.path = path;
    request.shown = shown;
    request.from_list = true;
    request.first_other_content = 1;
    // Looks for another selected row beside the toggled one. With row 0 toggled and row 2 still
    // ticked, uncheck_other_content becomes 1; if the other rows are clear, it keeps its default.
    for (size_t i = 0; i < states_.size(); ++i)
      if (static_cast<long>(i) != index && is_selected_state(states_[i]))
        request.uncheck_other_content = 1;
    request.table = table;
    wxBusyCursor busy;
    // The callback lets toggle_check ask, by item id, whether a tree folder still holds other
    // selected content, so it needs no access to the windows.
    const toggle_result result = toggle_check(
        request, [this](uint32_t id) { return tree_->HasOtherSelectedContent(tree_->ItemOf(id)); });
    // Any other outcome leaves this row's state alone and reports no changed path, yet the redraw
    // and selection_list_toggled below still run.
    if (result.outcome == toggle_outcome::checked || result.outcome == toggle_outcome::unchecked) {
      const bool added = result.outcome == toggle_outcome::checked;
      SetRowState(index, result.shown);
      last_toggled_ = index;
      if (selection_owner* o = SelectionOwner())
        o->selection_changed(without_trailing_backslash(path), added, table);
      if (toggled_) toggled_(path, added, shown == 1 || shown == 2);
      if (result.rows_changed) {
        tree_->RegisterPartialRows();
        RenumberRows();
      }
      unchecked = !added;
    }
    ApplyChangedRows();
  }
  // The guard asks once the list shows the untick; after Cancel the owner selects the DR
  // paths again itself.
  if (unchecked) keep_dr_selection(this, SelectionOwner(), table, true);
  if (selection_owner* o = SelectionOwner()) o->selection_list_toggled();
}

void check_shell_list::ApplyChangedRows() {
  // The tree shows the changed rows on its items and on the list's entries, then the list
  // reads every entry's state again.
  tree_->ApplyChangedRows();
}

void check_shell_list::OpenItem(long index) {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return;
  // A copy: selecting the folder in the tree refills the list.
  const folder_entry e = entries_[index];
  if (!e.folder) return;  // a file is not opened
  selection_state().clicked_item = 0;
  const std::string path = e.path.empty() ? GetRestoreItemPath(index) : e.path;
  wxTreeItemId item;
  if (restore_folder_) {
    // The entry is a child of the current folder, listed once the folder is expanded.
    const wxTreeItemId folder = tree_->ItemOf(tree_->CurrentFolder());
    if (folder.IsOk()) {
      // A restore folder's children are matched by their shown name, because the entry's path is
      // no local one that could be opened.
      tree_->Expand(folder);
      wxTreeItemIdValue cookie;
      for (wxTreeItemId c = tree_->GetFirstChild(folder, cookie); c.IsOk();
           c = tree_->GetNextChild(folder, cookie))
        if (tree_->GetItemText(c).utf8_string() == e.name) item = c;
    }
  } else {
    item = tree_->OpenItemByPath(path);
  }
  // When the tree has no item for the folder, the selection stays where it is and nothing is
  // recorded.
  if (!item.IsOk()) return;
  {
    wxWindowUpdateLocker lock_tree(tree_);
    tree_->EnsureVisible(item);
    tree_->SelectItem(item);
  }
  item_record r;
  r.path = path;
  r.tree_item = tree_->IdOf(item);
  r.double_click = true;
  if (restore_folder_) r.folder = 1;
  r.only_child = !restore_folder_ && entries_.size() == 1 ? 1 : 0;
  record_item(r, tree_->GetTable(), {});
}

// Returns the row whose check box lies under the point, or -1. With the image's left edge at 4, x
// from 4 to 19 hits the box, while 20 is already on the type icon.
long check_shell_list::BoxAt(const wxPoint& point) const {
  int flags = 0;
  const long index = HitTest(point, flags);
  wxRect rect;
  // The check box is the image's left 16 pixels.
  if (index >= 0 && GetItemRect(index, rect, wxLIST_RECT_ICON) && point.x >= rect.GetLeft() &&
      point.x < rect.GetLeft() + n)
    return index;
  return -1;
}

void check_shell_list::OnLeftDown(wxMouseEvent& event) {
  if (const long index = BoxAt(event.GetPosition()); index >= 0) {
    // The press is not passed on, so ticking a box does not change which rows are highlighted.
    ToggleItem(index);
    return;
  }
  event.Skip();
}

void check_shell_list::OnMotion(wxMouseEvent& event) {
  const long index = BoxAt(event.GetPosition());
  const bool on_box = index >= 0 && GetCheckState(index) != selection::check::not_selectable;
  // The cursor is set only when the pointer enters or leaves a usable box, not on each mouse move.
  if (on_box != check_cursor_) {
    check_cursor_ = on_box;
    rows_->SetCursor(on_box ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
  }
  event.Skip();
}

void check_shell_list::OnDoubleClick(wxMouseEvent& event) {
  int flags = 0;
  const long index = HitTest(event.GetPosition(), flags);
  // Only a double-click on an entry's icon or name opens it.
  if (index >= 0 && (flags & (wxLIST_HITTEST_ONITEMICON | wxLIST_HITTEST_ONITEMLABEL)) != 0) {
    OpenItem(index);
    // Not passed on, so the toolkit does not raise its own activation for a double-click that was
    // already handled.
    return;
  }
  event.Skip();
}

void check_shell_list::OnKeyDown(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_SPACE) {
    // The focused row comes first, then the first highlighted one. One row is toggled even when
    // several are highlighted, and without either the key goes on to the control.
    long mark = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (mark < 0) mark = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (mark >= 0) {
      ToggleItem(mark);
      return;
    }
  }
  event.Skip();
}

void check_shell_list::OnRightClick(wxListEvent& event) {
  const long hit = event.GetIndex();
  if (hit < 0 || GetCheckState(hit) == selection::check::not_selectable) return;
  std::vector<long> chosen;
  for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
       i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    chosen.push_back(i);
  if (chosen.empty()) chosen.push_back(hit);
  // The menu ids are the check states themselves, so the chosen command is passed on as the new
  // state. One clear row offers Select, one row in another state offers Deselect, and several rows
  // offer both. A dismissed menu returns neither id and changes nothing.
  wxMenu menu;
  if (chosen.size() > 1) {
    menu.Append(selection::check::checked, "&Select");
    menu.Append(selection::check::unchecked, "&Deselect");
  } else if (GetCheckState(chosen.front()) == selection::check::unchecked) {
    menu.Append(selection::check::checked, "&Select");
  } else {
    menu.Append(selection::check::unchecked, "&Deselect");
  }
  const int command = GetPopupMenuSelectionFromUser(menu);
  if (command != selection::check::checked && command != selection::check::unchecked) return;
  for (long i : chosen) SetCheckByMenu(i, command);
}

void check_shell_list::SetCheckByMenu(long index, int command) {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return;
  if (GetCheckState(index) == selection::check::not_selectable) return;
  wxBusyCursor busy;
  // The row gets its new state first, because all_clear below and SetFolderImages both read
  // states_ and must see the row as it will be.
  SetRowState(index, command);
  bool all_clear = true;
  for (int s : states_)
    if (s != selection::check::unchecked) all_clear = false;
  const folder_entry& e = entries_[index];
  const std::string path = e.path.empty() ? GetRestoreItemPath(index) : e.path;
  // The folder's own item, or for a file its folder's (whose images are then left alone but
  // for the current folder's).
  const wxTreeItemId own = e.folder ? tree_->FindItemByPath(path) : wxTreeItemId();
  const wxTreeItemId holder = e.folder ? own : tree_->FindItemByPath(parent_path_of(path));
  const int held = tree_->GetCheckState(holder);
  if (command == selection::check::unchecked) {
    paths_.exclude_path(path);
    if (!e.folder) {
      // Leaving one file out of a ticked folder makes that folder partly_with_entry: it is still
      // taken, less the excluded path. If the folder was not itself taken, an empty item is
      // passed, so that only the current folder's image is worked out again.
      if (held == selection::check::checked)
        SetFolderImages(holder, selection::check::partly_with_entry);
      else if (held == selection::check::unchecked ||
               held == selection::check::partly_without_entry)
        SetFolderImages({}, all_clear ? 1 : 4);
    } else if (held != selection::check::unchecked &&
               held != selection::check::partly_without_entry) {
      SetFolderImages(own, selection::check::unchecked);
    } else {
      SetFolderImages(own, all_clear ? 1 : 4);
    }
    return;
  }
  // Excludes left under the path would keep cutting parts out of what is now selected, so they go
  // before the path is included.
  paths_.remove_excludes_under(path);
  // Empty for a file, which makes SetFolderImages stop after the current folder's image.
  const wxTreeItemId target = e.folder ? own : wxTreeItemId();
  switch (held) {
    case selection::check::unchecked:
    case selection::check::partly_without_entry:
      if (all_clear) {
        SetFolderImages(target, selection::check::unchecked);
        return;
      }
      SetFolderImages(target, selection::check::partly_without_entry);
      break;
    case selection::check::checked:
    case selection::check::partly_with_entry:
      SetFolderImages(target, selection::check::partly_with_entry);
      break;
    case selection::check::not_selectable:
      return;
    default:
      break;
  }
  paths_.include_path(path);
}

// Sets the current folder's image from the rows, then gives the item, if there is one, the state
// passed in. No selected row makes the folder unchecked. Otherwise partly_without_entry is taken
// over from the argument, ticked rows alone give checked, and any other mix gives
// partly_with_entry. Rows that are not selectable do not count: ticked, ticked, not selectable
// gives checked, while ticked and clear gives partly_with_entry.
void check_shell_list::SetFolderImages(const wxTreeItemId& item, int state) {
  // The current folder follows the list's entries.
  bool any_selected = false, only_checked = true;
  for (int s : states_) {
    if (is_selected_state(s)) any_selected = true;
    if (s != selection::check::checked && s != selection::check::not_selectable)
      only_checked = false;
  }
  const wxTreeItemId folder = tree_->ItemOf(tree_->CurrentFolder());
  if (folder.IsOk()) {
    int folder_state = selection::check::partly_with_entry;
    if (!any_selected)
      folder_state = selection::check::unchecked;
    else if (state == selection::check::partly_without_entry)
      folder_state = selection::check::partly_without_entry;
    else if (only_checked)
      folder_state = selection::check::checked;
    tree_->SetCheckImage(folder, folder_state);
  }
  if (!item.IsOk()) return;
  tree_->SetCheckImage(item, state);
  // The state is read back from the tree: an item that still answers not_selectable passes nothing
  // on to its content.
  if (tree_->GetCheckState(item) == selection::check::not_selectable) return;
  if (!tree_->IsExpanded(item) && tree_->ItemHasChildren(item) &&
      tree_->GetChildrenCount(item, false) == 0) {
    // Listed once, so that its children exist to take the image.
    wxWindowUpdateLocker lock(tree_);
    tree_->Expand(item);
    tree_->Collapse(item);
  }
  // Only a whole state (1 or 2) passes to the content: a folder partly selected says nothing
  // of each of its subfolders, which keep their own images.
  if (state == selection::check::unchecked || state == selection::check::checked)
    tree_->SetCheckImageRecursive(item, item, state);
}

void check_shell_list::OnActivated(wxListEvent& event) { OpenItem(event.GetIndex()); }

}  // namespace qr::desktop
