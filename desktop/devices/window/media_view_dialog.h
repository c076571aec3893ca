#pragma once
// The Media View dialog: the media of one family as a tree with the files and bytes backed up
// on each, where the user picks the medium or location a backup job writes to, adds disk
// locations, CD/DVD media and tapes, moves a location's backups to another (Edit Location),
// deletes a medium (by its volume number: names need not be unique), the whole family (after
// asking) or the imported backups, and imports a backup set file.
//
// Every catalogue change is written at once and its result checked; a refusal is shown and
// the tree read again as the catalogue holds it. Cancel takes back the media added in this
// run; deletions cannot be taken back, so after one the dialog can only be left with OK (or
// the close box, which takes nothing back).
//
// Callers (the backup view's Select..., the wizard's destination page, the restore view) use
// ShowMediaView below.

#include <wx/dataview.h>
#include <wx/dialog.h>

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "control/control_records.h"
#include "desktop/devices/media_tree.h"

class wxCheckBox;

namespace qr::desktop {
class CTreeListCtrl;
}

namespace qr::desktop::devices {

// What the dialog answers its caller.
struct media_choice {
  bool ok = false;             // ended with OK
  std::string name;            // the chosen medium, location or "* (Any ...)"
  int kind = 0;                // the media type code, as the dialog left it
  bool run_time_name = false;  // "Use name of media in device at run time" ticked
  bool media_deleted = false;  // something was deleted (also after Cancel or the close box)
};

// Runs the dialog modally for media type `kind` (0-7), the disk pickers opening on
// `current_destination`, over the program's device list.
media_choice ShowMediaView(wxWindow* parent, int kind, const std::string& current_destination);

class media_view_dialog : public wxDialog {
 public:
  // Control ids.
  static constexpr int tape_id = 1820, disk_id = 1821, cd_id = 1822, import_id = 1819;
  static constexpr int edit_id = 1826, delete_id = 1600, run_time_id = 1563, note_id = 1867;

  media_view_dialog(wxWindow* parent, int kind, std::string current_destination,
                    const _QR_DEVICES& devices);

  // Where new names come from: a folder picker (disk) or the Add New Media dialog; false on
  // Cancel. Window tests put their own answers here.
  std::function<bool(const std::string& title, std::string& folder)> pick_folder;
  std::function<bool(std::string& name)> ask_name;

  // The commands, as the buttons run them.
  void add_disk();
  void add_named(media_family family);
  void edit_location();
  void remove();
  void import_media();
  void set_run_time_name(bool on);
  void press_ok();
  void press_cancel();

  media_choice choice() const;
  CTreeListCtrl* tree_list() const { return tree_; }
  wxDataViewItem root() const { return root_; }
  wxDataViewItem group(media_family family) const;
  wxDataViewItem imported() const { return imported_; }
  // The medium row of a volume number, or none.
  wxDataViewItem row_of(uint32_t vol_id) const;
  void select(const wxDataViewItem& item);
  wxWindow* button(int id) const { return FindWindow(id); }

 private:
  enum class row_kind { none, root, group, imported, medium };
  row_kind kind_of(const wxDataViewItem& item) const;
  void fill();
  wxDataViewItem add_group(media_family family, int64_t files, int64_t bytes);
  wxDataViewItem add_medium_row(const medium_row& row, const wxDataViewItem& group);
  void set_totals(const wxDataViewItem& item, int64_t files, int64_t bytes);
  void on_selection();
  void failed(const std::string& text);
  void deleted();
  void finish(int code);

  int kind_;
  std::string destination_;
  const _QR_DEVICES& devices_;
  std::string chosen_;
  bool deleted_ = false;
  bool run_time_ = false;
  CTreeListCtrl* tree_;
  wxCheckBox* run_time_box_;
  wxDataViewItem root_, imported_;
  std::map<media_family, wxDataViewItem> groups_;
  std::map<uint32_t, medium_row> media_;  // by volume number: what each medium row shows
  std::vector<uint32_t> added_;           // media added in this run
  struct location_edit {
    std::string old_name, new_name;
    int kind;
  };
  std::vector<location_edit> edits_;  // kept for the run; moves are not taken back
};

}  // namespace qr::desktop::devices
