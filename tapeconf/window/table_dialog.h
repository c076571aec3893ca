#pragma once
// The main dialog "Tape drive setup editor": the drive and changer lists of the edited table,
// the name of the entry shown, its pages under the tabs, and Delete, Add, About, OK and Cancel.
// List items hold positions in the table; the pages exist only for the entry shown and are
// committed before anything else changes the table.

#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "tapeconf/table_editor.h"
#include "tapeconf/window/add_dialogs.h"
#include "tapeconf/window/entry_pages.h"

namespace qr::tapeconf_ui {

class table_dialog : public wxDialog {
 public:
  // The editor has been started (scan and load done).
  table_dialog(wxWindow* parent, table_editor& editor);
  ~table_dialog() override;

  // Tells the user when the table could not be read whole (shown as the dialog opens).
  void report_load_problem();
  // The editor's table was replaced: the lists and the entry shown are made afresh.
  void table_replaced();
  // The program is made to end (a logout): nothing is asked; the edits shown, when the table
  // holds any, are kept for the next start (unsaved_table.h), and the dialog ends with
  // wxID_ABORT.
  void end_unasked();

  // What the tests and the windows look at.
  wxListBox* drive_list() const { return drives_; }
  wxListBox* changer_list() const { return changers_; }
  wxNotebook* tabs() const { return tabs_; }

 protected:
  // The steps that open a modal window, separate so that they can be answered without one.
  virtual void show_message(const wxString& text);
  // The table could not be read whole: a box of its own (load_problem_caption) over the dialog.
  virtual void show_load_problem(const wxString& text);
  virtual add_choice ask_add_entry(const wxString& copy_caption);
  // The picked device: {drive position, changer position}, -1 for none.
  virtual std::pair<int, int> ask_add_device();
  // Ends the dialog (modal or not) with a return code.
  virtual void finish(int code);
  // The About box.
  virtual void show_about();

 private:
  void fill_lists();
  // Shows the pages or, while no entry is shown, the note that says why; enables what the
  // entry shown allows.
  void show_pane_state();
  void commit();
  void close_pages();
  void show_drive(size_t position);
  void show_changer(size_t position);
  // The first drive, or the first changer of a table without drives.
  void select_first();
  void select_drive(int position);
  void select_changer(int position);
  // A selection change in `list`: commit, clear the other list, show the selected entry.
  void selection_changed(wxListBox* list, wxListBox* other, void (table_dialog::*show)(size_t));

  void on_drive_selected(wxCommandEvent&);
  void on_changer_selected(wxCommandEvent&);
  void on_delete(wxCommandEvent&);
  void on_add(wxCommandEvent&);
  void on_ok(wxCommandEvent&);
  void on_cancel(wxCommandEvent&);

  table_editor& editor_;
  wxListBox *drives_, *changers_;
  wxTextCtrl* name_;
  wxNotebook* tabs_;
  wxStaticText* note_;

  int current_drive_ = -1;    // the entry the pages show
  int current_changer_ = -1;
  bool name_changed_ = false;
  drive_form drive_form_;     // as shown: the parts of the form no control holds
  changer_form changer_form_;
  mode_page modes_;
  general_page* general_ = nullptr;
  blocking_page* blocking_ = nullptr;
  modes_page* modes_page_ = nullptr;
  single_page* single_ = nullptr;
};

}  // namespace qr::tapeconf_ui
