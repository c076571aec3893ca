/*
 * Shows the catalogue's media as a tree and lets the user choose, add, move, delete or import
 * them. A command writes to the catalogue first and, if that succeeds, patches the rows in place;
 * a refusal is shown and the whole tree is read again. Three things must stay in step: the tree
 * items, the group handles by family, and the map from volume number to medium, with the volume
 * number stored in each medium's item as the link. The chosen name is kept up to date by selection
 * changes and commands, and the caller reads it as part of the answer once the dialog has ended.
 */
#include "desktop/devices/window/media_view_dialog.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "catalog/qrcatalog.h"
#include "desktop/app/desktop_texts.h"
#include "desktop/app/size_text.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/main_view.h"
#include "desktop/backup/backup_devices.h"
#include "desktop/controls/column_width_record.h"
#include "desktop/controls/command_buttons.h"
#include "desktop/controls/folder_picker.h"
#include "desktop/controls/item_art.h"
#include "desktop/controls/link_label.h"
#include "desktop/controls/tree_list_ctrl.h"
#include "desktop/devices/device_rows.h"
#include "desktop/devices/media_changes.h"
#include "desktop/devices/restore_view_link.h"
#include "desktop/devices/window/add_media_dialog.h"
#include "desktop/devices/window/device_message.h"

namespace qr::desktop::devices {
namespace {

constexpr char caption[] = "Media View - Select the destination media for the backup";
constexpr char note[] =
    "NOTE: Deleting media removes references to those backups from the program database, but "
    "retains the backup files.";
// One width for each entry of column_names; the number of entries also decides how many columns
// are made and whether a recorded set of widths fits.
const std::vector<unsigned> first_widths = {170, 100, 75, 150, 75, 100};
const char* const column_names[] = {"Media",       "Type",        "Created on",
                                    "Total Files", "Total Bytes", "Location (Device)"};

const wxSize button_size(124, 56);

// The order must match column_names, because the columns are inserted by index and the rows are
// filled through these values.
enum column : int { col_name, col_type, col_created, col_files, col_bytes, col_location };

// Removes a single backslash at the end, so "D:\Backup\" becomes "D:\Backup" and "D:\" becomes
// "D:". Empty text stays as it is.
std::string without_trailing_backslash(std::string text) {
  if (!text.empty() && text.back() == '\\') text.pop_back();
  return text;
}

wxString wx(const std::string& text) { return wxString::FromUTF8(text); }

}  // namespace

// devices is kept as a reference, so the list must outlive the dialog. The columns have to exist
// before fill() runs, since it writes texts into them.
media_view_dialog::media_view_dialog(wxWindow* parent, int kind, std::string current_destination,
                                     const _QR_DEVICES& devices)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      kind_(kind),
      destination_(std::move(current_destination)),
      devices_(devices) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  // The buttons are the group boxes' children, so that each box encloses them, a few pixels
  // apart and off the box's edges.
  auto add_button = [this](wxStaticBoxSizer* box, int id, const char* caption, const wxArtID& art,
                           const char* tip) {
    box->Add(make_command_button(box->GetStaticBox(), id, caption, art, tip, button_size), 0, wxALL,
             FromDIP(3));
  };
  auto* add_box = new wxStaticBoxSizer(wxHORIZONTAL, this, "Add new media/backup location:");
  add_button(add_box, tape_id, "Tape", item_art_id(item_icon::tape),
             "Add new tape backup location");
  add_button(add_box, disk_id, "Disk", wxART_HARDDISK, "Add new disk backup location");
  add_button(add_box, cd_id, "CD/DVD", wxART_CDROM, "Add new CD/DVD backup location");
  auto* edit_box = new wxStaticBoxSizer(wxHORIZONTAL, this, "Edit media:");
  add_button(edit_box, import_id, "Import Media", wxART_FILE_OPEN, "Import media");
  add_button(edit_box, edit_id, "Edit Location", wxART_EDIT, "Edit backup location");
  add_button(edit_box, delete_id, "Delete", wxART_DELETE, "Delete backup location");
  top->Add(add_box, 0, wxRIGHT, FromDIP(8));
  top->Add(edit_box, 0);
  sizer->Add(top, 0, wxALL, FromDIP(8));

  tree_ = new CTreeListCtrl(this, CTreeListCtrl::frame_id, wxDefaultPosition,
                            FromDIP(wxSize(790, 280)));
  sizer->Add(tree_, 1, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(8));
  run_time_box_ = new wxCheckBox(this, run_time_id,
                                 "Use name of media in device at run time \n"
                                 "(No specific name required)");
  run_time_box_->Show(shows_run_time_name(kind_));
  sizer->Add(run_time_box_, 0, wxLEFT | wxRIGHT | wxTOP, FromDIP(8));
  auto* label = new CLinkLabel(this, note_id, note, wxDefaultPosition, FromDIP(wxSize(790, 36)));
  label->SetTextColor(*wxBLACK).SetFontName("Arial").SetFontHeight(-13).SetFontBold(true);
  sizer->Add(label, 0, wxEXPAND | wxALL, FromDIP(8));
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL | wxHELP), 0, wxEXPAND | wxBOTTOM,
             FromDIP(8));
  SetSizerAndFit(sizer);

  FindWindow(edit_id)->Disable();
  FindWindow(delete_id)->Disable();
  FindWindow(wxID_OK)->Disable();
  // The add buttons follow the kind the dialog was opened with; they are not set again when
  // add_disk changes kind_.
  const add_buttons adds = add_buttons_for(kind_);
  FindWindow(disk_id)->Enable(adds.disk);
  FindWindow(tape_id)->Enable(adds.tape);
  FindWindow(cd_id)->Enable(adds.cd_dvd);
  FindWindow(import_id)->Enable(static_cast<bool>(parts().import_set_file));

  // Default answer for a disk location: the picker is given the device names and opens on the
  // current destination. folder is written on success alone, so a cancelled pick leaves the
  // caller's text untouched.
  pick_folder = [this](const std::string& title, std::string& folder) {
    std::vector<std::string> names;
    for (int i = 0; i < device_count(devices_); ++i) names.push_back(field_text(devices_.name[i]));
    CFolderPicker picker(this, wx(title), names);
    picker.SetInitialFolder(wx(destination_));
    if (!picker.DoBrowse()) return false;
    folder = picker.GetSelectedPath().ToStdString(wxConvUTF8);
    return true;
  };
  ask_name = [this](std::string& name) {
    add_media_dialog dialog(this);
    if (dialog.ShowModal() != wxID_OK) return false;
    name = dialog.name();
    return true;
  };

  FindWindow(disk_id)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { add_disk(); });
  FindWindow(tape_id)->Bind(wxEVT_BUTTON,
                            [this](wxCommandEvent&) { add_named(media_family::tape); });
  FindWindow(cd_id)->Bind(wxEVT_BUTTON,
                          [this](wxCommandEvent&) { add_named(media_family::cd_dvd); });
  FindWindow(import_id)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { import_media(); });
  // No help system exists on this system: Help says so, as the frame's Help commands do.
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent&) { tell(this, not_present_text, wxOK | wxICON_INFORMATION); },
      wxID_HELP);
  FindWindow(edit_id)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { edit_location(); });
  FindWindow(delete_id)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { remove(); });
  run_time_box_->Bind(wxEVT_CHECKBOX,
                      [this](wxCommandEvent& e) { set_run_time_name(e.IsChecked()); });
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { press_ok(); }, wxID_OK);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { press_cancel(); }, wxID_CANCEL);
  // The close box keeps what was added.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
    added_.clear();
    edits_.clear();
    finish(wxID_CANCEL);
  });
  tree_->tree->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent& e) {
    // Skip lets other handlers of the selection change run as well.
    e.Skip();
    on_selection();
  });

  // The first opening in a run takes the usual widths; later ones those the user left.
  const bool first = !column_width_record::enabled();
  // The flag has to be read into first before it is set here, or the first opening would already
  // count as a later one.
  column_width_record::enabled() = true;
  // A record with another number of columns is ignored: with four recorded widths, say, the loop
  // below would read past the end at the fifth column.
  const std::vector<unsigned> widths =
      first || column_width_record::widths().size() != first_widths.size()
          ? first_widths
          : column_width_record::widths();
  tree_->tree->SetImages(item_bitmaps(media_images(), wxSize(16, 16)));
  for (int i = 0; i < int(first_widths.size()); ++i)
    tree_->tree->InsertColumn(i, column_names[i], CColumnTreeCtrl::align_left,
                              FromDIP(int(widths[size_t(i)])));
  fill();
  CentreOnParent();
}

// Writes the two texts alone. A caller that changes a medium's numbers must also update its entry
// in media_, from which remove() adds up the group's total.
void media_view_dialog::set_totals(const wxDataViewItem& item, int64_t files, int64_t bytes) {
  tree_->tree->SetItemText(item, col_files, wx(std::to_string(files)));
  tree_->tree->SetItemText(item, col_bytes, wx(FormatSizeText(bytes)));
}

// Adds a family's row and records its handle, replacing an earlier one; remove() relies on this
// when it puts back an empty group for the one it deleted.
wxDataViewItem media_view_dialog::add_group(media_family family, int64_t files, int64_t bytes) {
  const wxDataViewItem item = tree_->tree->InsertItem(wx(group_text(family)), group_image(family),
                                                      group_image(family), root_);
  tree_->tree->SetItemBold(item, true);
  set_totals(item, files, bytes);
  groups_[family] = item;
  return item;
}

// Gives an invalid item when the family has no row yet; the add commands test for that and create
// the group.
wxDataViewItem media_view_dialog::group(media_family family) const {
  const auto it = groups_.find(family);
  return it == groups_.end() ? wxDataViewItem() : it->second;
}

wxDataViewItem media_view_dialog::add_medium_row(const medium_row& row,
                                                 const wxDataViewItem& group) {
  const media_family family = family_of(row.type);
  const wxDataViewItem item =
      tree_->tree->InsertItem(wx(row.name), medium_image(family), medium_image(family), group);
  tree_->tree->SetItemText(item, col_type, wx(medium_type_text(family)));
  tree_->tree->SetItemText(item, col_created, wx(row.created));
  set_totals(item, row.files, row.bytes);
  tree_->tree->SetItemText(item, col_location, wx(row.location));
  // The volume number in the item leads back to the medium's entry in media_; names could not do
  // this, as two media may share one.
  tree_->tree->SetItemValue(item, int(row.vol_id));
  media_[row.vol_id] = row;
  return item;
}

// Rebuilds the tree from the catalogue. The stored handles are dropped together with the items
// they refer to, and the selection is lost, so on_selection() at the end sets the buttons anew.
void media_view_dialog::fill() {
  tree_->tree->DeleteAllItems();
  groups_.clear();
  media_.clear();
  imported_ = wxDataViewItem();
  root_ = tree_->tree->InsertItem(root_text, image_root, image_root);
  // One family is read, that of kind_. A group of another family appears when a medium is added to
  // it, and is gone again after the next fill().
  const media_tree tree = read_media_tree(family_of(kind_));
  const wxDataViewItem family = add_group(tree.family, tree.files, tree.bytes);
  for (const medium_row& row : tree.media) add_medium_row(row, family);
  if (tree.has_imports) {
    imported_ = tree_->tree->InsertItem(imported_text, image_imported, image_imported, root_);
    tree_->tree->SetItemBold(imported_, true);
    set_totals(imported_, tree.import_files, tree.import_bytes);
  }
  tree_->tree->Expand(root_, CColumnTreeCtrl::expand);
  tree_->tree->Expand(family, CColumnTreeCtrl::expand);
  tree_->tree->FitColumnsToText();
  tree_->SetNotifyWnd(this);
  on_selection();
}

media_view_dialog::row_kind media_view_dialog::kind_of(const wxDataViewItem& item) const {
  // This test must come first: without imports imported_ is itself invalid, and an invalid item
  // would compare equal to it and pass for the imported row.
  if (!item.IsOk()) return row_kind::none;
  if (item == root_) return row_kind::root;
  if (item == imported_) return row_kind::imported;
  for (const auto& [family, group] : groups_) {
    if (item == group) return row_kind::group;
    // A medium is recognised by its parent being one of the recorded groups, so a row under any
    // other parent counts as none.
    if (tree_->tree->GetParentItem(item) == group) return row_kind::medium;
  }
  return row_kind::none;
}

// Searches the children of each group for the stored volume number; an invalid item means that no
// row shows it.
wxDataViewItem media_view_dialog::row_of(uint32_t vol_id) const {
  for (const auto& [family, group] : groups_)
    for (const wxDataViewItem& item : tree_->tree->GetChildItems(group))
      if (uint32_t(tree_->tree->GetItemValue(item)) == vol_id) return item;
  return {};
}

// An invalid item just clears the selection. on_selection() is called outright, so the buttons and
// chosen_ are right whether or not the tree reports a selection made by code.
void media_view_dialog::select(const wxDataViewItem& item) {
  tree_->tree->UnselectAll();
  if (item.IsOk()) {
    tree_->tree->EnsureVisible(item);
    tree_->tree->Select(item);
    tree_->tree->SetCurrentItem(item);
  }
  on_selection();
}

void media_view_dialog::on_selection() {
  const wxDataViewItem item = tree_->tree->GetSelection();
  const row_kind kind = kind_of(item);
  const bool medium = kind == row_kind::medium;
  const bool group_row = kind == row_kind::group || kind == row_kind::imported;
  // A group can be deleted too (after asking, for a family).
  FindWindow(delete_id)->Enable(medium || group_row);
  FindWindow(edit_id)->Enable(medium && kind_ != 2 && kind_ != 3);
  // After a deletion Cancel is disabled, so OK must stay available even with nothing selected.
  FindWindow(wxID_OK)->Enable(medium || group_row || deleted_ || run_time_box_->GetValue());
  // Every selected row overwrites chosen_ with its name, so a command that wants another text
  // there has to set it after calling select().
  if (item.IsOk()) chosen_ = tree_->tree->GetItemText(item, col_name).ToStdString(wxConvUTF8);
}

// Ends a command the catalogue refused. Some rows may no longer match what it holds, so they are
// all read again instead of being repaired one by one.
void media_view_dialog::failed(const std::string& text) {
  tell(this, text);
  fill();
}

// Adds a picked folder as a disk medium. The catalogue is asked and written with the trimmed path,
// while chosen_ keeps the folder as it was picked.
void media_view_dialog::add_disk() {
  std::string folder;
  if (!pick_folder("Select your backup destination", folder)) {
    chosen_.clear();
    return;
  }
  chosen_ = folder;
  const std::string path = without_trailing_backslash(folder);
  // The folder decides the kind from here on, and choice() reports the changed kind_ to the
  // caller.
  kind_ = folder_kind(folder, devices_, kind_);
  // A result of 1 ends the command with no medium added, though kind_ and chosen_ already follow
  // the picked folder.
  if (DoesVolumeExistUI(path.c_str(), kind_) == 1) return;
  const std::time_t now = std::time(nullptr);
  const change_result added = add_medium(path, kind_, now);
  if (!added.ok) return failed(added.failure);
  // press_cancel() deletes the volumes listed here, so a successful add must be entered.
  added_.push_back(added.vol_id);
  medium_row row{added.vol_id, path, kind_, created_text(now), 0, 0, empty_location};
  wxDataViewItem family = group(media_family::disk);
  if (!family.IsOk()) family = add_group(media_family::disk, 0, 0);
  select(add_medium_row(row, family));
  // select() has just put the row's trimmed text into chosen_; this restores the path as picked,
  // for example "D:\" instead of "D:".
  chosen_ = folder;
}

// Adds a tape or CD/DVD medium by name. Unlike add_disk it leaves kind_ alone, even if the medium
// belongs to another family.
void media_view_dialog::add_named(media_family family) {
  std::string name;
  if (!ask_name(name)) {
    chosen_.clear();
    return;
  }
  if (family == media_family::cd_dvd) name = without_trailing_backslash(name);
  // A tape is recorded as type 2. A CD/DVD medium takes kind_ if that is already of its family and
  // 4 otherwise, so adding one while kind_ is 2 records 4.
  const int type = family == media_family::tape ? 2 : family_of(kind_) == family ? kind_ : 4;
  const std::time_t now = std::time(nullptr);
  const change_result added = add_medium(name, type, now);
  if (!added.ok) return failed(added.failure);
  added_.push_back(added.vol_id);
  medium_row row{added.vol_id, name, type, created_text(now), 0, 0, empty_location};
  wxDataViewItem parent = group(family);
  if (!parent.IsOk()) parent = add_group(family, 0, 0);
  select(add_medium_row(row, parent));
  tree_->tree->FitColumnsToText();
  chosen_ = name;
}

// Moves a medium's backups to another location and carries its totals over to the target's row.
// The group's total stays as it is, because files and bytes merely change rows within it.
void media_view_dialog::edit_location() {
  const wxDataViewItem item = tree_->tree->GetSelection();
  if (kind_of(item) != row_kind::medium) return;
  // A copy is needed: the entry in media_ is set to zero below, before its old numbers are added
  // to the target.
  const medium_row old = media_[uint32_t(tree_->tree->GetItemValue(item))];
  std::string name;
  int kind = kind_;
  if (is_disk_kind(kind_)) {
    if (!pick_folder("Select your new backup destination", name)) return;
    kind = folder_kind(name, devices_, kind_);
  } else if (!ask_name(name)) {
    return;
  }
  name = without_trailing_backslash(name);
  edits_.push_back({old.name, name, kind});
  const std::time_t now = std::time(nullptr);
  const move_result moved = move_location(old.name, old.type, old.files > 0, name, kind, now);
  if (!moved.ok) return failed(moved.failure);
  medium_row& from = media_[old.vol_id];
  // Zeroing comes before adding. If 10 files move to a location that has 5, the rows show 0 and
  // 15; if the target is the same volume, its own numbers are simply put back.
  from.files = from.bytes = 0;
  set_totals(item, 0, 0);
  const wxDataViewItem parent = tree_->tree->GetParentItem(item);
  wxDataViewItem target = row_of(moved.vol_id);
  if (target.IsOk()) {
    medium_row& to = media_[moved.vol_id];
    to.files += old.files;
    to.bytes += old.bytes;
    set_totals(target, to.files, to.bytes);
  } else {
    // The location column takes the first two characters of the name, so "E:\Backup" gives "E:".
    // The new volume is not entered in added_, so Cancel does not delete it along with the moved
    // backups.
    target = add_medium_row(
        {moved.vol_id, name, kind, created_text(now), old.files, old.bytes, name.substr(0, 2)},
        parent);
  }
  tree_->tree->FitColumnsToText();
  select(target);
}

// Deletes what the selected row stands for: in the catalogue first, then in the tree, then in the
// restore view if its hook is set. A refusal or a No returns early and so skips deleted(), which
// would lock Cancel.
void media_view_dialog::remove() {
  const wxDataViewItem item = tree_->tree->GetSelection();
  switch (kind_of(item)) {
    case row_kind::imported: {
      const change_result r = delete_imports();
      if (!r.ok) return failed(r.failure);
      tree_->tree->DeleteItem(item);
      imported_ = wxDataViewItem();
      if (restore_view().RemoveMediaGroups) restore_view().RemoveMediaGroups(MediaTypes{}, true);
      chosen_ = any_name(kind_);
      break;
    }
    case row_kind::group: {
      media_family family = media_family::disk;
      // Finds the family that owns the row. kind_of() has just matched the item against groups_,
      // so the preset value is always replaced.
      for (const auto& [f, g] : groups_)
        if (g == item) family = f;
      const std::string question = "Delete every medium of \"" + group_text(family) +
                                   "\" and the backups recorded on them from the program "
                                   "database?";
      if (tell(this, question, wxYES_NO | wxICON_QUESTION) != wxID_YES) return;
      const change_result r = delete_family(family);
      if (!r.ok) return failed(r.failure);
      // The children must be read before the group's row is deleted, as their volume numbers are
      // the keys to remove from media_.
      for (const wxDataViewItem& child : tree_->tree->GetChildItems(item))
        media_.erase(uint32_t(tree_->tree->GetItemValue(child)));
      tree_->tree->DeleteItem(item);
      if (restore_view().RemoveMediaGroups)
        restore_view().RemoveMediaGroups(family_types(family), false);
      // The family keeps a row with zero totals, and its new handle replaces the deleted one in
      // groups_, so a later add finds a valid parent.
      const wxDataViewItem empty = add_group(family, 0, 0);
      select(empty);
      chosen_ = any_name(kind_);
      break;
    }
    case row_kind::medium: {
      const uint32_t vol_id = uint32_t(tree_->tree->GetItemValue(item));
      // Copied because the entry is erased below, while the name, type and file count are still
      // needed afterwards.
      const medium_row row = media_[vol_id];
      chosen_ = row.name;
      const change_result r = delete_medium(vol_id);
      if (!r.ok) return failed(r.failure);
      const wxDataViewItem parent = tree_->tree->GetParentItem(item);
      tree_->tree->DeleteItem(item);
      media_.erase(vol_id);
      // The group's total is added up again from the media left in media_, so the erase must come
      // first. Deleting the medium with 6 files from a group of 4, 6 and 10 leaves 14.
      int64_t files = 0, bytes = 0;
      for (const auto& [id, m] : media_)
        if (family_of(m.type) == family_of(row.type)) {
          files += m.files;
          bytes += m.bytes;
        }
      set_totals(parent, files, bytes);
      // The restore view is told just when the medium had files; one emptied by edit_location()
      // shows 0 and is passed over.
      if (row.files > 0 && restore_view().RemoveMedium) {
        // For a disk the kind is worked out again from the folder and the device list, with the
        // recorded type as the fallback argument; other media pass their recorded type.
        const int kind =
            is_disk_kind(row.type) ? folder_kind(row.name, devices_, row.type) : row.type;
        restore_view().RemoveMedium(row.name, kind);
      }
      // Set again because deleting the row can change the selection, and on_selection() would then
      // have put another row's name here.
      chosen_ = row.name;
      break;
    }
    default:
      return;
  }
  deleted();
}

// Locks out Cancel, since a deletion cannot be undone. deleted_ also keeps OK enabled through
// later selection changes and is reported in choice().
void media_view_dialog::deleted() {
  FindWindow(wxID_CANCEL)->Disable();
  deleted_ = true;
  FindWindow(wxID_OK)->Enable();
}

void media_view_dialog::import_media() {
  if (!parts().import_set_file) return;
  parts().import_set_file(this);
  // The tree is read again whatever the import did, as the hook's result is not looked at here.
  fill();
}

// SetValue sends no event, so the check box's handler can call this without being entered again;
// it matters when the method is called directly.
void media_view_dialog::set_run_time_name(bool on) {
  run_time_box_->SetValue(on);
  FindWindow(wxID_OK)->Enable(on);
  if (on) chosen_ = any_media_text;
}

// Settles the final name. A group or the imported row means any medium of the kind, and another
// selected row gives its own text, even over the one set by the run-time box, whose tick is passed
// on separately.
void media_view_dialog::press_ok() {
  const wxDataViewItem item = tree_->tree->GetSelection();
  switch (kind_of(item)) {
    case row_kind::group:
    case row_kind::imported:
      chosen_ = any_name(kind_);
      break;
    // With no row selected chosen_ stays as the last command left it, such as the run-time text or
    // the name kept after a deletion.
    case row_kind::none:
      break;
    default: {
      chosen_ = tree_->tree->GetItemText(item, col_name).ToStdString(wxConvUTF8);
      if (chosen_.empty()) chosen_ = any_name(kind_);
    }
  }
  run_time_ = run_time_box_->GetValue();
  // Emptying the list makes the additions final, because press_cancel() deletes whatever is still
  // in it.
  added_.clear();
  edits_.clear();
  finish(wxID_OK);
}

void media_view_dialog::press_cancel() {
  // Deleting takes the media added in this run back; a refusal is told, the rest still go.
  for (const uint32_t vol_id : added_) {
    const change_result r = delete_medium(vol_id);
    if (!r.ok) tell(this, r.failure);
  }
  added_.clear();
  edits_.clear();
  finish(wxID_CANCEL);
}

// EndModal is valid during a modal run alone; otherwise the code is stored by hand, so that
// choice() can read it in both cases.
void media_view_dialog::finish(int code) {
  if (IsModal()) {
    EndModal(code);
    return;
  }
  SetReturnCode(code);
  Hide();
}

// Meaningful once finish() has set the return code. Name and kind are filled in after Cancel too,
// so a caller must look at ok first, while media_deleted counts either way. The run-time tick is
// taken over by press_ok() alone.
media_choice media_view_dialog::choice() const {
  media_choice c;
  c.ok = GetReturnCode() == wxID_OK;
  c.name = chosen_;
  c.kind = kind_;
  c.run_time_name = run_time_;
  c.media_deleted = deleted_;
  return c;
}

media_choice ShowMediaView(wxWindow* parent, int kind, const std::string& current_destination) {
  media_view_dialog dialog(parent, kind, current_destination, desktop_state::get().engine.devices);
  dialog.ShowModal();
  // The answer is copied out while the dialog still exists; its return code, not ShowModal's
  // result, tells whether OK ended it.
  return dialog.choice();
}

}  // namespace qr::desktop::devices
