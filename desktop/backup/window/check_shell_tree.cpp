/*
 * Shows folders as tree items with check boxes and keeps those boxes in step with the rows of a
 * selection table. AppendNode gives an item its data and an id; the rows store that id, so a row
 * can be led back to its item. Children are listed on first expansion, from the shell when
 * `table_` is 0 and otherwise through `expander_`. Expanding or selecting an item records rows
 * first, and ApplyChangedRows then follows. The handlers share selection_state() with the rest of
 * the program, and `clicked_item` there has to be set before an item is recorded on expansion,
 * because OnlyChildFlag reads it.
 */
#include "desktop/backup/window/check_shell_tree.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/imaglist.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <cstdlib>

#include "desktop/app/window/message.h"
#include "desktop/backup/file_types.h"
#include "desktop/backup/selection_globals.h"
#include "desktop/backup/tree_rows.h"
#include "desktop/backup/tree_texts.h"
#include "desktop/backup/window/state_images.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/special_folders.h"
#include "selection/qrselection.h"
#include "selection/selection_codes.h"

namespace qr::desktop {

namespace {

// The values index `icons_` and also the rows of `sources` in the constructor, so both must keep
// the same order. icon_count stays last because it sizes them.
enum icon_slot {
  computer_icon,
  documents_icon,
  network_icon,
  disk_icon,
  removable_icon,
  cdrom_icon,
  folder_icon,
  open_folder_icon,
  file_icon,
  icon_count
};

// A theme icon by name, else one of the toolkit's own.
wxBitmap art(const char* name, const wxArtID& fallback) {
  const wxSize size(check_image_size, check_image_size);
  wxBitmap bitmap = wxArtProvider::GetBitmap(name, wxART_OTHER, size);
  if (!bitmap.IsOk()) bitmap = wxArtProvider::GetBitmap(fallback, wxART_OTHER, size);
  // The blank bitmap is the last resort, so the caller gets a valid image even when neither the
  // theme nor the toolkit has one.
  if (!bitmap.IsOk()) bitmap = wxBitmap(size.x, size.y);
  // An image list takes images of one size only, and a theme may return another size than the one
  // asked for.
  if (bitmap.GetWidth() != size.x || bitmap.GetHeight() != size.y)
    bitmap = wxBitmap(bitmap.ConvertToImage().Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH));
  return bitmap;
}

}  // namespace

// The question box used when no other asker has been set. With retry and cancel buttons, whatever
// is not a retry, closing the box included, counts as cancel; the other boxes only inform and
// answer ok. The parent is null when there is no application object yet.
box_answer show_probe_box(const probe_message& m) {
  wxWindow* parent = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
  if (m.buttons == box_buttons::retry_cancel)
    return show_retry_message(parent, m.id) == wxID_RETRY ? box_answer::retry : box_answer::cancel;
  show_message(parent, m.id, wxOK | (m.warning ? wxICON_EXCLAMATION : wxICON_ERROR));
  return box_answer::ok;
}

namespace {

std::string to_utf8(const wxString& text) { return std::string(text.utf8_str()); }

}  // namespace

// The root is created hidden, so what the user sees as top-level items are the children of that
// root; FirstRootItem and the path functions rely on this.
check_shell_tree::check_shell_tree(wxWindow* parent, wxWindowID id)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE) {
  AssignStateImageList(make_check_images());
  auto* icons = new wxImageList(check_image_size, check_image_size, true, icon_count);
  // One row per icon_slot, in the order of the enum: the theme name first, then the toolkit's
  // replacement.
  const std::pair<const char*, wxArtID> sources[icon_count] = {
      {"computer", wxART_HARDDISK},
      {"folder-documents", wxART_GO_HOME},
      {"network-workgroup", wxART_FOLDER},
      {"drive-harddisk", wxART_HARDDISK},
      {"drive-removable-media", wxART_REMOVABLE},
      {"media-optical", wxART_CDROM},
      {"folder", wxART_FOLDER},
      {"folder-open", wxART_FOLDER_OPEN},
      {"text-x-generic", wxART_NORMAL_FILE}};
  for (int i = 0; i < icon_count; ++i)
    icons_[i] = icons->Add(art(sources[i].first, sources[i].second));
  // The control now owns the list and deletes it. GetTypeIconIndex goes on adding to it later.
  AssignImageList(icons);
  Bind(wxEVT_TREE_ITEM_EXPANDING, &check_shell_tree::OnItemExpanding, this);
  Bind(wxEVT_TREE_SEL_CHANGED, &check_shell_tree::OnSelChanged, this);
  Bind(wxEVT_LEFT_DOWN, &check_shell_tree::OnLeftDown, this);
  Bind(wxEVT_MOTION, &check_shell_tree::OnMotion, this);
  Bind(wxEVT_KEY_DOWN, &check_shell_tree::OnKeyDown, this);
  Bind(wxEVT_TREE_ITEM_MENU, &check_shell_tree::OnItemMenu, this);
}

check_shell_tree::~check_shell_tree() {
  // The items' data refer to the id map, which goes before the base deletes them.
  selection_state().suppress_sel_change = true;
  // Deleting can raise selection events; with the flag set, OnSelChanged returns before it records
  // or lists anything.
  DeleteAllItems();
  selection_state().suppress_sel_change = false;
}

void check_shell_tree::SetDRFolders(std::string windows_base, std::string program) {
  dr_windows_ = std::move(windows_base);
  dr_program_ = std::move(program);
}

// A folder given through SetDRFolders wins; the platform is asked only when that is empty. If the
// platform fails too, the result is empty, and RebuildRoots then adds no paths.
std::string check_shell_tree::DRWindowsFolder() const {
  std::string windows = dr_windows_;
  std::u16string path;
  if (windows.empty() && fs::windows_folder(path) == fs::ok) windows = fs::to_utf8(path);
  return without_trailing_backslash(windows);
}

std::string check_shell_tree::DRProgramFolder() const {
  std::string program = dr_program_;
  std::u16string path;
  if (program.empty() && fs::program_folder(path) == fs::ok) program = fs::to_utf8(path);
  return without_trailing_backslash(program);
}

// Looks the item up by its shown text. Gives -1 when the item is invalid or no lookup has been
// set.
int32_t check_shell_tree::ListIndexOf(const wxTreeItemId& item) const {
  return list_index_ && item.IsOk() ? list_index_(to_utf8(GetItemText(item))) : -1;
}

// Gives the rows below a folder the index at which the file list shows them. All old indexes are
// cleared first, so a child the list does not show is left without one. The list must already show
// this folder, or the names are looked up in the wrong content.
void check_shell_tree::RenumberListRows(uint32_t folder) {
  if (!list_index_) return;
  selection::ClearIItems(table_);
  std::vector<std::pair<std::string, std::string>> children;  // name, path
  std::string name, path;
  // The call steps to the next child each time until it stops returning 1. The children are
  // gathered first so that the updates below do not change the table in the middle of that walk.
  while (selection::GetChildFileNamesAndPaths(folder, name, path, table_) == 1)
    children.emplace_back(name, path);
  for (const auto& [child_name, child_path] : children) {
    int32_t index = list_index_(child_name);
    if (index < 0) continue;
    selection::UpdateIItem(child_path.c_str(), index, table_);
    selection::SetToChanged(child_path.c_str(), table_);
  }
  selection_state().list_renumbered = true;
}

ask_fn check_shell_tree::Asker() const { return ask_ ? ask_ : ask_fn(show_probe_box); }

// The cast is unchecked: item data in this tree must be a node, as AppendNode makes it. The hidden
// root is added without data and so gives null.
check_shell_tree::node* check_shell_tree::NodeOf(const wxTreeItemId& item) const {
  return item.IsOk() ? static_cast<node*>(GetItemData(item)) : nullptr;
}

const shell_item* check_shell_tree::ShellItemOf(const wxTreeItemId& item) const {
  const node* n = NodeOf(item);
  return n != nullptr ? &n->item : nullptr;
}

uint32_t check_shell_tree::IdOf(const wxTreeItemId& item) const {
  const node* n = NodeOf(item);
  return n != nullptr ? n->id : item_id_map<wxTreeItemId>::no_id;
}

wxTreeItemId check_shell_tree::ItemOf(uint32_t id) const {
  return ids_.find(id).value_or(wxTreeItemId());
}

// The root may not exist yet, since a restore tree gets it only with its first item.
wxTreeItemId check_shell_tree::FirstRootItem() const {
  if (!GetRootItem().IsOk()) return {};
  wxTreeItemIdValue cookie;
  return GetFirstChild(GetRootItem(), cookie);
}

int check_shell_tree::IconOf(const shell_item& item, bool open) const {
  switch (item.kind) {
    case shell_kind::my_computer:
      return icons_[computer_icon];
    case shell_kind::personal_folder:
      return icons_[documents_icon];
    case shell_kind::network_places:
      return icons_[network_icon];
    case shell_kind::share:
      return icons_[network_icon];
    case shell_kind::drive:
      switch (drive_icon_of(item.drive_kind)) {
        case drive_icon::removable:
          return icons_[removable_icon];
        case drive_icon::optical:
          return icons_[cdrom_icon];
        case drive_icon::hard_disk:
          break;
      }
      return icons_[disk_icon];
    // Only plain folders have a separate picture for the open state; the kinds above look the same
    // open or closed.
    default:
      return icons_[open ? open_folder_icon : folder_icon];
  }
}

wxTreeItemId check_shell_tree::AppendNode(const wxTreeItemId& parent, const shell_item& item,
                                          int state, bool special) {
  // The node is made before its item because AppendItem takes it over, and the tree deletes it
  // with the item. Its id can only be given afterwards, as the id map needs the finished item.
  auto* data = new node(ids_, item, special);
  const wxTreeItemId added = AppendItem(parent, wxString::FromUTF8(item.text), IconOf(item, false),
                                        IconOf(item, true), data);
  data->id = ids_.add(added);
  // Set directly rather than through SetCheckImage, which refuses the first root and would leave
  // it without its starting state.
  SetItemState(added, state);
  return added;
}

// Adds an item from the catalogue. An invalid parent means the top level, and the hidden root is
// created if this is the first item. A negative image keeps the folder icon that AppendNode chose.
wxTreeItemId check_shell_tree::AppendCatalogItem(const wxTreeItemId& parent,
                                                 const std::string& text, const std::string& path,
                                                 bool has_children, int state, int image,
                                                 int selected_image, bool children_listed) {
  wxTreeItemId under = parent;
  if (!under.IsOk()) under = GetRootItem();
  if (!under.IsOk()) under = AddRoot("Desktop");
  const wxTreeItemId added = AppendNode(under, {shell_kind::folder, text, path, 0}, state, false);
  SetItemHasChildren(added, has_children);
  if (image >= 0) SetItemImage(added, image);
  if (selected_image >= 0) SetItemImage(added, selected_image, wxTreeItemIcon_Selected);
  // With true, OnItemExpanding takes the children as present and does not call `expander_` for
  // them.
  NodeOf(added)->filled = children_listed;
  return added;
}

int check_shell_tree::GetTypeIconIndex(int kind, bool open) {
  if (kind == 6) return icons_[open ? open_folder_icon : folder_icon];
  // Each kind is added to the image list once and found here afterwards; without this the list
  // would grow with every call. `open` makes no difference for these kinds.
  if (const auto it = kind_icons_.find(kind); it != kind_icons_.end()) return it->second;
  const std::string name = file_icon_name(kind_icon_file(kind));
  const int index = GetImageList()->Add(art(name.c_str(), wxART_NORMAL_FILE));
  kind_icons_.emplace(kind, index);
  return index;
}

// The table is emptied before RebuildRoots, which writes the new rows for the drives and the
// special items. The remembered ids are set to 0 because the items they named are about to be
// deleted.
int check_shell_tree::ResetTree() {
  if (table_ == 0) selection::ClearTable(0);
  selection_globals& g = selection_state();
  g.clicked_item = 0;
  (table_ == 0 ? g.backup_folder : g.restore_folder) = 0;
  // While this holds, OnSelChanged does not renumber the list rows. It is dropped there once an
  // item other than the first root is selected.
  g.roots_rebuilt = true;
  RebuildRoots();
  if (const wxTreeItemId first = FirstRootItem(); first.IsOk()) ScrollTo(first);
  return 1;
}

void check_shell_tree::RebuildRoots() {
  selection_globals& g = selection_state();
  g.loading_job = false;
  if (table_ != 0) return;  // the restore tree's items come from the catalogue
  g.suppress_sel_change = true;
  DeleteAllItems();
  const wxTreeItemId desktop = AddRoot("Desktop");
  g.suppress_sel_change = false;
  for (const shell_item& item : shell_.desktop_items()) {
    // My Computer and My Network Places hold things to pick, but are none themselves.
    const int state =
        item.file_system() ? selection::check::unchecked : selection::check::not_selectable;
    const wxTreeItemId added = AppendNode(desktop, item, state, false);
    // The button is shown without looking inside; FillFolder takes it away if the listing turns
    // out empty.
    SetItemHasChildren(added, true);
  }
  const wxTreeItemId first = FirstRootItem();
  g.first_root_item = IdOf(first);
  // The drives stay under the first root and are recorded by their letters.
  FillFolder(first);
  wxTreeItemIdValue cookie;
  for (wxTreeItemId d = GetFirstChild(first, cookie); d.IsOk(); d = GetNextChild(first, cookie)) {
    // The row is stored without the trailing backslash, so a drive given as "C:\" is recorded as
    // "C:". FindItemByPath strips both sides in the same way.
    const std::string root = NodeOf(d)->item.parsing_name;
    int state = selection::check::unchecked;
    selection::AddFilesRecord(without_trailing_backslash(root).c_str(), 1, 1, IdOf(d), -1, state, 0,
                              0, 0, 0, ordinary_item, 0, 0);
  }
  ApplyChangedRows();

  int state = selection::check::unchecked;
  // The item has no parsing name. Being marked special, its text serves as its path in
  // GetItemPath, and the row below is stored under that same text.
  const wxTreeItemId database =
      AppendNode(desktop, {shell_kind::folder, program_database_text, {}, 0},
                 selection::check::unchecked, true);
  SetItemImage(database, GetTypeIconIndex(14, false));
  SetItemImage(database, GetTypeIconIndex(14, false), wxTreeItemIcon_Selected);
  selection::AddFilesRecord(program_database_text, 1, 0, IdOf(database), -1, state, 0, 1, 0, 0,
                            program_database_item, 0, 0);
  if (has_system_state_plugin(plugins_)) {
    state = selection::check::unchecked;
    const wxTreeItemId system = AppendNode(desktop, {shell_kind::folder, system_state_text, {}, 0},
                                           selection::check::unchecked, true);
    selection::AddFilesRecord(system_state_text, 1, 0, IdOf(system), -1, state, 0, 1, 0, 0,
                              system_state_item, 0, 0);
    ApplyChangedRows();
  }

  const std::string windows = DRWindowsFolder(), program = DRProgramFolder();
  // The paths are added only as a pair; if either folder is unknown, neither is.
  if (!windows.empty() && !program.empty()) selection::AddDRPaths(windows.c_str(), program.c_str());
  // This raises OnItemExpanding, but the first root is already marked filled, so its drives are
  // not listed a second time.
  Expand(first);
}

// Lists a folder's children once. `filled` is set before the listing, so a repeated call returns
// at once, and a folder that was empty then is not read again by this method.
void check_shell_tree::FillFolder(const wxTreeItemId& item) {
  node* n = NodeOf(item);
  if (n == nullptr || n->filled) return;
  n->filled = true;
  wxBusyCursor busy;
  wxWindowUpdateLocker lock(this);
  const std::vector<shell_item> children = shell_.children(n->item);
  for (const shell_item& child : children) {
    const wxTreeItemId added = AppendNode(item, child, selection::check::unchecked, false);
    SetItemHasChildren(added, true);
  }
  if (children.empty()) SetItemHasChildren(item, false);
  selection_globals& g = selection_state();
  // Done once, at the first fill by a backup tree. In RebuildRoots that is the fill of the first
  // root, when all the desktop items and the drives exist and can be found by path.
  if (!g.my_documents_registered && table_ == 0) {
    g.my_documents_registered = true;
    for (const shell_item& root : shell_.desktop_items())
      if (root.kind == shell_kind::personal_folder) RegisterPathItems(root.parsing_name);
  }
}

// Makes a row for each leading part of the path. A part whose folder the tree has not listed yet
// has no item, so its row gets no_id instead of a real id.
void check_shell_tree::RegisterPathItems(std::string_view path) {
  for (const std::string& prefix : cumulative_paths(path)) {
    int state = selection::check::unchecked;
    selection::AddFilesRecord(prefix.c_str(), 1, 1, IdOf(FindItemByPath(prefix)), -1, state, 0, 0,
                              0, table_, ordinary_item, 0, 0);
  }
}

// Answers for `clicked_item`, not for an item passed in, so the caller sets that first. The parent
// comes from the table if it has one, else from the tree; an item at the top level, or an unknown
// id, gives 0.
int check_shell_tree::OnlyChildFlag() const {
  if (table_ != 0) return 0;  // the restore tree asks the catalogue
  const uint32_t clicked = selection_state().clicked_item;
  std::string parent;
  if (selection::GetParentPath(clicked, parent, table_) != 1) {
    const wxTreeItemId item = ItemOf(clicked);
    if (!item.IsOk()) return 0;
    const wxTreeItemId up = GetItemParent(item);
    if (!up.IsOk() || up == GetRootItem()) return 0;
    parent = GetItemPath(up);
  }
  return only_child_flag(parent);
}

// Writes the item's row from what the tree shows now and returns the state shown, or 0 when there
// is nothing to record.
int check_shell_tree::RecordItem(const wxTreeItemId& item, int file_ind, int32_t list_item) {
  node* n = NodeOf(item);
  if (n == nullptr) return 0;
  item_record r;
  // A restore item is recorded under its joined texts. GetItemPath would first look for a path
  // already in the table.
  r.path = table_ == 0 ? GetItemPath(item) : GetJoinedItemPath(item);
  if (r.path.empty()) return 0;  // My Computer, My Network Places
  r.file_ind = file_ind;
  r.tree_item = n->id;
  r.list_item = list_item;
  r.state = GetCheckState(item);
  r.special = item_kind_of(r.path) == system_state_item;
  r.not_selectable = r.state == selection::check::not_selectable;
  if (item_kind_of(r.path) == ordinary_item) r.only_child = OnlyChildFlag();
  record_item(r, table_, Asker());
  return r.state;
}

// Ties marked rows below a folder to the tree items of the same name, by recording those items. In
// the state partly_with_entry every item with a matching name is recorded, otherwise only the
// first one.
void check_shell_tree::RecordMarkedChildren(const wxTreeItemId& item) {
  const bool all = GetCheckState(item) == selection::check::partly_with_entry;
  std::vector<std::string> marked;
  // All the paths are read before any is recorded, because RecordItem changes the table this call
  // is stepping through.
  for (std::string path; selection::GetMarkedChildPaths(IdOf(item), path, table_) == 1;)
    marked.push_back(path);
  for (const std::string& path : marked) {
    // Only the last part is compared with the item texts: for "C:\A\B" that is "B".
    const std::string_view leaf = leaf_of(path);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = GetFirstChild(item, cookie); c.IsOk(); c = GetNextChild(item, cookie)) {
      // Names are compared exactly: a folder whose name differs only in case is another.
      if (to_utf8(GetItemText(c)) != leaf) continue;
      RecordItem(c, 1);
      if (!all) break;
    }
  }
}

// Runs before the item opens, in a fixed order: record the folder, list its children if that has
// not been done, record the marked children, then show the changed rows.
void check_shell_tree::OnItemExpanding(wxTreeEvent& event) {
  const wxTreeItemId item = event.GetItem();
  node* n = NodeOf(item);
  if (n == nullptr) return;
  selection_globals& g = selection_state();
  g.expanding = true;
  const int image = GetCheckState(item);
  // State 0 means the item has no check image. Special items are left out because RebuildRoots has
  // already given them their rows.
  if (image != 0 && image != selection::check::not_selectable && !n->special) {
    g.totals_incremental = image == 1 || image == 2;
    g.clicked_item = n->id;
    RecordItem(item, 1, ListIndexOf(item));
  }
  if (table_ == 0) {
    if (g.record_on_select) {
      // The selected item may be another than the one being expanded; it then gets its row too,
      // with `clicked_item` moved to it so that OnlyChildFlag answers for the right item.
      const wxTreeItemId caret = GetSelection();
      if (caret.IsOk() && caret != item) {
        g.clicked_item = IdOf(caret);
        RecordItem(caret, 0, ListIndexOf(caret));
      }
    }
    // Must come before RecordMarkedChildren, which can only match children that are already items
    // of the tree.
    FillFolder(item);
  } else if (expander_ && !n->filled) {
    // Set before the call, so that an expansion raised while the children are being added does not
    // list them twice.
    n->filled = true;
    expander_(item);
  }
  n->expanded_once = true;
  // The event comes only for a collapsed item: tie its marked children to their items.
  RecordMarkedChildren(item);
  ApplyChangedRows();
  g.expanding = false;
}

// Records each component under "<system state text>\<component text>" with its place in the list
// as its index, so the second component gets 1. None can be ticked.
void check_shell_tree::ShowSystemState() {
  const char* qrwpf = std::getenv("QRWPF");
  const std::vector<system_state_entry> entries =
      system_state_entries(plugins_, platform_value(), qrwpf);
  for (size_t k = 0; k < entries.size(); ++k) {
    item_record r;
    r.path = std::string(system_state_text) + "\\" + entries[k].text;
    r.file_ind = 0;
    r.list_item = int32_t(k);
    r.state = selection::check::not_selectable;
    r.special = true;
    r.not_selectable = true;
    // The empty asker takes the place of Asker(), so no question box is handed on for these rows.
    record_item(r, table_, {});
  }
  if (special_shown_) special_shown_(entries);
  ApplyChangedRows();
}

void check_shell_tree::OnSelChanged(wxTreeEvent& event) {
  selection_globals& g = selection_state();
  const wxTreeItemId item = event.GetItem();
  const uint32_t id = IdOf(item);
  // Stores the new folder and fetches the old one in a single step. It comes before the suppress
  // test, so the current folder is kept up to date even when the rest is skipped.
  const uint32_t previous =
      table_ == 0 ? g.backup_folder.exchange(id) : g.restore_folder.exchange(id);
  if (g.first_root_item != id) g.roots_rebuilt = false;
  if (g.suppress_sel_change || !item.IsOk()) return;
  if (table_ != 0) {
    // The old indexes belong to the folder shown before, so they go before the list is filled
    // anew.
    selection::ClearIItems(table_);
    if (folder_shown_) folder_shown_(item);
    ApplyChangedRows();
    return;
  }
  if (IsSpecialNode(item)) {
    if (to_utf8(GetItemText(item)) == system_state_text) {
      ShowSystemState();
    } else if (special_shown_) {
      // The program database has no components to list, so the list is given none.
      special_shown_({});
    }
    return;
  }
  if (g.record_on_select) RecordItem(item, 0);
  // The list has to be filled before RenumberListRows below, which asks it for the index of each
  // name.
  if (folder_shown_) folder_shown_(item);
  if (previous != id && !g.roots_rebuilt) {
    RenumberListRows(id);
    ApplyChangedRows();
  }
  node* n = NodeOf(item);
  // OnItemExpanding sets `expanded_once`, so this is not repeated for an item that has been opened
  // before, by the user or from here.
  if (n != nullptr && !n->expanded_once && ItemHasChildren(item)) {
    // Expanding once records the folder and lists its children; then it closes again.
    wxWindowUpdateLocker lock(this);
    Expand(item);
    Collapse(item);
  }
}

// The path under which the item is known to the table. In a restore tree that is the row's own
// path, or the joined texts while there is no row; in a backup tree it is the text for a special
// item and the shell's parsing name otherwise. It can be empty, as for My Computer.
std::string check_shell_tree::GetItemPath(const wxTreeItemId& item) const {
  const node* n = NodeOf(item);
  if (n == nullptr) return {};
  if (table_ != 0) {
    std::string path;
    return selection::GetFilePath(n->id, path, table_) == 1 ? path : GetJoinedItemPath(item);
  }
  if (n->special) return to_utf8(GetItemText(item));
  return n->item.parsing_name;
}

// Climbs from the item and puts each text in front: for B under A under C: it goes "B", "A\B",
// "C:\A\B". The hidden root is left out.
std::string check_shell_tree::GetJoinedItemPath(const wxTreeItemId& item) const {
  std::string path;
  for (wxTreeItemId i = item; i.IsOk() && i != GetRootItem(); i = GetItemParent(i)) {
    const std::string text = to_utf8(GetItemText(i));
    path = path.empty() ? text : text + "\\" + path;
  }
  return path;
}

// Both tests are needed: an ordinary folder that happens to bear a special item's name does not
// carry the mark.
bool check_shell_tree::IsSpecialNode(const wxTreeItemId& item) const {
  const node* n = NodeOf(item);
  if (n == nullptr || !n->special) return false;
  const std::string text = to_utf8(GetItemText(item));
  return item_kind_of(text) != ordinary_item;
}

// The next item from top to bottom: the first child, else the next sibling, else the next sibling
// of the nearest ancestor that has one. With A holding A1 and A2, followed by B, the order is A,
// A1, A2, B. Collapsed items are entered too, but children not yet listed are not found.
wxTreeItemId check_shell_tree::NextInDisplayOrder(const wxTreeItemId& item) const {
  wxTreeItemIdValue cookie;
  if (const wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk()) return child;
  for (wxTreeItemId i = item; i.IsOk() && i != GetRootItem(); i = GetItemParent(i))
    if (const wxTreeItemId next = GetNextSibling(i); next.IsOk()) return next;
  return {};
}

// Walks the items listed so far and compares exactly, apart from a trailing backslash. Items
// without a path are passed over, or an empty path would match My Computer.
wxTreeItemId check_shell_tree::FindItemByPath(std::string_view path) const {
  const std::string wanted = without_trailing_backslash(path);
  for (wxTreeItemId i = FirstRootItem(); i.IsOk(); i = NextInDisplayOrder(i))
    if (without_trailing_backslash(GetItemPath(i)) == wanted && !GetItemPath(i).empty()) return i;
  return {};
}

// Begins with `start` itself, or with the first root if that is invalid. The search does not end
// with the subtree of `start` but runs on to the end of the tree.
wxTreeItemId check_shell_tree::FindItemByText(std::string_view text, wxTreeItemId start) const {
  for (wxTreeItemId i = start.IsOk() ? start : FirstRootItem(); i.IsOk(); i = NextInDisplayOrder(i))
    if (to_utf8(GetItemText(i)) == text) return i;
  return {};
}

int check_shell_tree::GetCheckState(const wxTreeItemId& item) const {
  if (!item.IsOk()) return 0;
  const int state = GetItemState(item);
  // The toolkit gives a negative value for an item without a state image; callers see 0 instead.
  return state < 0 ? 0 : state;
}

// Returns false when the image was left alone. An item shown as not selectable cannot be changed
// through here.
bool check_shell_tree::SetCheckImage(const wxTreeItemId& item, int state) {
  // My Computer keeps its hatched square; a restore tree's first root is an ordinary item.
  if (!item.IsOk() || (table_ == 0 && item == FirstRootItem()) ||
      GetCheckState(item) == selection::check::not_selectable)
    return false;
  SetItemState(item, state);
  return true;
}

// Sets `first` and its following siblings with all that is below them, children before parents. At
// `stop` the children are still set, but `stop` itself and the siblings after it are not: with A,
// B, C and `stop` at C, the images of A, B and everything below all three change. Passing the same
// item twice therefore sets only what is below it.
void check_shell_tree::SetCheckImageRecursive(const wxTreeItemId& first, const wxTreeItemId& stop,
                                              int state) {
  for (wxTreeItemId i = first; i.IsOk(); i = GetNextSibling(i)) {
    wxTreeItemIdValue cookie;
    const wxTreeItemId child = GetFirstChild(i, cookie);
    // An invalid `stop` matches no item, so the whole level below is covered.
    if (child.IsOk()) SetCheckImageRecursive(child, {}, state);
    if (i == stop) return;
    SetCheckImage(i, state);
  }
}

}  // namespace qr::desktop
