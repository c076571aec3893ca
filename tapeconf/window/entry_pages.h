#pragma once
// The pages under the main dialog's tabs. Each page only copies its controls to and from the
// forms of entry_forms.h and mode_page.h; what a commit writes is decided there.

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <array>
#include <functional>

#include "tapeconf/entry_forms.h"
#include "tapeconf/mode_page.h"

namespace qr::tapeconf_ui {

// Control ids, as the dialog templates number them.
enum control_id : int {
  id_drive_list = 1000, id_changer_list = 1003, id_delete_entry = 1005, id_tabs = 1006,
  id_entry_name = 1007, id_vendor = 1012, id_model = 1013, id_revision = 1014,
  id_scsi_level = 1015, id_address_label = 1016, id_address = 1017, id_first_option = 1019,
  id_changer_label = 1029, id_changer_choice = 1030, id_block_type = 1032, id_min_block = 1034,
  id_max_block = 1036, id_best_block = 1038, id_block_size_label = 1039, id_block_size = 1040,
  id_changer_unit = 1042, id_attached = 1043, id_modes = 1045, id_mode_bytes = 1048,
  id_paged = 1049, id_insert_mode = 1050, id_delete_mode = 1051, id_add_entry = 1056,
  id_host_label = 1068, id_host_id = 1069, id_single_block_size = 1071, id_device_mode = 1073,
  id_single_vendor = 1075, id_single_model = 1077, id_single_revision = 1079,
  id_single_level = 1081, id_single_address = 1083, id_single_attached = 1084,
  id_single_unit = 1085, id_single_changer = 1086,
  // The note shown in place of the pages while no entry is shown: the editor's own.
  id_pane_note = 1200,
};

// The identity boxes both kinds of page carry: vendor, model, revision, SCSI level and the
// SCSI address (shown only).
struct identity_boxes {
  wxTextCtrl *vendor, *model, *revision, *level, *address;
  // `ids`: vendor, model, revision, level, address; the address label is returned when asked.
  identity_boxes(wxWindow* parent, wxFlexGridSizer* grid, const std::array<int, 5>& ids,
                 wxStaticText** address_label = nullptr, int address_label_id = wxID_ANY);
  template <typename Form> void show(const Form& form);
  template <typename Form> void read(Form& form) const;
  void set_editable(bool editable);
};

// The changer attachment of a drive: the check box, the changer's position and the changer.
struct attachment_controls {
  wxCheckBox* attached;
  wxTextCtrl* unit;
  wxChoice* changer;
  wxStaticText* label = nullptr;  // enabled with the others when there is one
  attachment_controls(wxWindow* parent, int attached_id, int unit_id, int changer_id);
  wxSizer* row() const;  // the box followed by the position
  void show(const drive_form& form);
  void read(drive_form& form) const;
  void enable();
};

// "General": a drive's identity, option boxes and changer attachment in the full edit, or a
// changer's identity, option boxes and logic type.
class general_page : public wxPanel {
 public:
  general_page(wxWindow* parent, bool master);
  void show_drive(const drive_form& form);
  void read_drive(drive_form& form) const;
  void show_changer(const changer_form& form);
  void read_changer(changer_form& form) const;

 private:
  void identity_shown(const std::string& host_id);

  bool master_;
  wxFlexGridSizer* grid_;  // the labelled boxes
  identity_boxes identity_;
  wxTextCtrl* host_id_;
  wxStaticText *address_label_, *host_label_;
  std::array<wxCheckBox*, 10> options_{};
  attachment_controls attachment_;
};

// "Blocking": the block type and sizes of a drive.
class blocking_page : public wxPanel {
 public:
  blocking_page(wxWindow* parent, bool master);
  void show_drive(const drive_form& form);
  void read_drive(drive_form& form) const;

 private:
  wxChoice* type_;
  wxTextCtrl *min_, *max_, *best_, *size_;
};

// "Modes": the drive's modes, handled by a mode_page.
class modes_page : public wxPanel {
 public:
  modes_page(wxWindow* parent, mode_page& model);
  void show_drive(tape_drive_entry& drive);
  mode_view view() const;
  // Shows the message the model gives, if any.
  std::function<void(const wxString&)> on_message;

 private:
  void show(const mode_view& view);
  void on_selection(wxCommandEvent&);
  void on_text(wxCommandEvent&);
  void on_insert(wxCommandEvent&);
  void on_delete(wxCommandEvent&);

  mode_page& model_;
  wxComboBox* modes_;
  wxTextCtrl* bytes_;
  wxCheckBox* paged_;
  bool filling_ = false;
};

// "Tape Drive Parameters": the single page of a drive.
class single_page : public wxPanel {
 public:
  single_page(wxWindow* parent, bool master);
  void show_drive(const drive_form& form);
  void read_drive(drive_form& form) const;

 private:
  wxFlexGridSizer* grid_;
  identity_boxes identity_;
  wxTextCtrl* block_size_;
  wxChoice* mode_;
  attachment_controls attachment_;
};

}  // namespace qr::tapeconf_ui
