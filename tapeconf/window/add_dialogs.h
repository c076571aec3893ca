#pragma once
// The two dialogs that add an entry: "Add entry to table" for a master table (a new drive, a
// new changer, or a copy of the selected entry) and "Add device entry", which offers the
// devices the scan found.

#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>

#include <string>

#include "devices/scsi/drive_table.h"

namespace qr::tapeconf_ui {

enum add_choice : int { add_nothing = 0, add_drive = 1, add_changer = 2, add_copy = 3 };
enum add_id : int { id_add_drive_radio = 1063, id_add_changer_radio = 1064, id_add_copy_radio = 1065,
                    id_pick_drives = 1057, id_pick_changers = 1060, id_picks_note = 1201 };

class add_entry_dialog : public wxDialog {
 public:
  // `copy_caption` is "Drive like ..." or "Changer like ..."; empty disables the copy.
  add_entry_dialog(wxWindow* parent, const wxString& copy_caption);
  // The checked radio; add_nothing when none is.
  add_choice choice() const;

 private:
  wxRadioButton *drive_, *changer_, *copy_;
};

class add_device_dialog : public wxDialog {
 public:
  // `note`: said in place of the lists when `picks` holds no device (table_editor::picks_note).
  add_device_dialog(wxWindow* parent, const drive_table& picks, const std::string& note);
  // The picked drive, else the picked changer: positions in the pick table, -1 none.
  int drive() const { return drives_->GetSelection(); }
  int changer() const { return changers_->GetSelection(); }

 private:
  wxListBox *drives_, *changers_;
};

}  // namespace qr::tapeconf_ui
