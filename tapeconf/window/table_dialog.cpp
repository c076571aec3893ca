/*
 * Runs the main dialog: two lists, one of drives and one of changers, beside a name box and tabs
 * that show one entry at a time. A selection passes through one route: the shown entry's controls
 * are committed to the editor's table, then the pages are thrown away and built again for the new
 * entry. The current positions say which entry the controls belong to, and a commit with both at
 * -1 writes nothing. Code that removes entries or swaps the table must therefore close the pages
 * first, while adding commits first. The table reaches its file only through OK.
 */
#include "tapeconf/window/table_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "desktop/app/desktop_texts.h"
#include "desktop/controls/message_dialog.h"
#include "desktop/controls/window_spacing.h"
#include "tapeconf/unsaved_table.h"
#include "tapeconf/window/about_dialog.h"

namespace qr::tapeconf_ui {
namespace {

wxString text_of(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

// The item at index i is the entry at position i of the table, which lets a list selection serve
// directly as a table position. Refilling drops the selection, so a caller that still needs it
// must set it again.
template <typename Entries>
void fill_list(wxListBox* list, const Entries& entries) {
  list->Clear();
  for (const auto& e : entries) list->Append(text_of(e.name));
}

// The least width the note in place of the pages is broken to.
constexpr int note_width = 480;

// The position to select after an entry was removed from a list of `count` left.
int position_after_removal(int removed, size_t count) {
  // With 3 entries and position 2 removed, 2 are left and min(2, 1) selects 1, the new last one.
  // Removing position 0 selects 0 again, now the entry that followed. An emptied list gives -1,
  // which is wxNOT_FOUND and selects nothing.
  return count == 0 ? -1 : std::min(removed, int(count) - 1);
}

}  // namespace

// The editor is held by reference and must outlive the dialog. The controls belong to their parent
// window, so nothing here deletes them.
table_dialog::table_dialog(wxWindow* parent, table_editor& editor)
    : wxDialog(parent, wxID_ANY, program_title, wxDefaultPosition, wxSize(900, 560),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      editor_(editor) {
  drives_ = new wxListBox(this, id_drive_list, wxDefaultPosition, wxSize(280, -1), 0, nullptr,
                          wxLB_SINGLE | wxLB_HSCROLL);
  changers_ = new wxListBox(this, id_changer_list, wxDefaultPosition, wxSize(280, -1), 0,
                            nullptr, wxLB_SINGLE | wxLB_HSCROLL);
  name_ = new wxTextCtrl(this, id_entry_name, "", wxDefaultPosition, wxDefaultSize, wxTE_CENTRE);
  tabs_ = new wxNotebook(this, id_tabs);
  note_ = new wxStaticText(this, id_pane_note, "");

  auto* lists = new wxBoxSizer(wxVERTICAL);
  lists->Add(new wxStaticText(this, wxID_ANY, "Tape drives"));
  lists->Add(drives_, 2, wxEXPAND | wxBOTTOM, 6);
  lists->Add(new wxStaticText(this, wxID_ANY, "Media changers"));
  lists->Add(changers_, 1, wxEXPAND);
  auto* entry = new wxBoxSizer(wxVERTICAL);
  entry->Add(name_, 0, wxEXPAND | wxBOTTOM, 6);
  entry->Add(tabs_, 1, wxEXPAND);
  // The note and the tabs share this column; a sizer leaves out hidden windows, so whichever of
  // the two is shown takes the room.
  entry->Add(note_, 1, wxEXPAND | wxTOP, FromDIP(qr::desktop::row_border));
  auto* body = new wxBoxSizer(wxHORIZONTAL);
  body->Add(lists, 0, wxEXPAND | wxALL, FromDIP(qr::desktop::row_border));
  body->Add(entry, 1, wxEXPAND | wxALL, FromDIP(qr::desktop::row_border));
  // Cancel and OK in the order of every dialog, the table's own buttons apart at the left.
  auto* buttons = new wxStdDialogButtonSizer;
  buttons->AddButton(new wxButton(this, wxID_OK, "OK"));
  buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
  buttons->Realize();
  // Inserted after Realize, which places only the standard buttons handed to AddButton. Indexes 0
  // to 2 put these three ahead of them.
  buttons->Insert(0, new wxButton(this, id_delete_entry, "Delete entry"));
  buttons->Insert(1, new wxButton(this, id_add_entry, "Add entry"), 0, wxLEFT, 6);
  buttons->Insert(2, new wxButton(this, id_about, about_button_text), 0, wxLEFT, 18);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(body, 1, wxEXPAND);
  top->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(qr::desktop::row_border));
  SetSizer(qr::desktop::within_window_edge(this, top));

  Bind(wxEVT_LISTBOX, &table_dialog::on_drive_selected, this, id_drive_list);
  Bind(wxEVT_LISTBOX, &table_dialog::on_changer_selected, this, id_changer_list);
  Bind(wxEVT_BUTTON, &table_dialog::on_delete, this, id_delete_entry);
  Bind(wxEVT_BUTTON, &table_dialog::on_add, this, id_add_entry);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { show_about(); }, id_about);
  Bind(wxEVT_BUTTON, &table_dialog::on_ok, this, wxID_OK);
  Bind(wxEVT_BUTTON, &table_dialog::on_cancel, this, wxID_CANCEL);
  // F1 asks for help, which this system does not have: the desktop program's answer.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    // Only F1 without modifiers is taken. Any other key must be skipped on, or the hook would
    // swallow it before the focused control sees it.
    if (e.GetKeyCode() == WXK_F1 && e.GetModifiers() == wxMOD_NONE)
      show_message(wxString::FromUTF8(desktop::not_present_text));
    else
      e.Skip();
  });
  // Closing the window counts as Cancel: the pages go without a commit.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
    close_pages();
    finish(wxID_CANCEL);
  });

  // Comes last, because selecting an entry needs filled lists and show_pane_state looks up the
  // buttons by id.
  fill_lists();
  select_first();
}

// A dialog can be destroyed with an entry still shown, without OK, Cancel or close having run, so
// the modes are closed here too.
table_dialog::~table_dialog() { modes_.close(); }

void table_dialog::report_load_problem() {
  const std::string problem = editor_.load_problem_text();
  if (!problem.empty()) show_load_problem(text_of(problem));
}

// The pages are closed before anything is selected. Otherwise the commit made on selection would
// write the old entry's controls into the new table at the same position.
void table_dialog::table_replaced() {
  close_pages();
  fill_lists();
  select_first();
}

void table_dialog::select_first() {
  // A table of changers alone shows its first changer, not an empty pane.
  if (editor_.table().drives().empty() && !editor_.table().changers().empty())
    select_changer(0);
  else
    select_drive(editor_.table().drives().empty() ? -1 : 0);
}

void table_dialog::end_unasked() {
  // The commit comes before the question whether the table changed; edits still standing only in
  // the controls would be missed otherwise.
  commit();
  if (editor_.changed()) keep_unsaved_table(editor_.table());
  close_pages();
  finish(wxID_ABORT);
}

void table_dialog::show_message(const wxString& text) {
  desktop::show_message_box(this, GetTitle(), text, wxOK | wxICON_INFORMATION);
}

void table_dialog::show_load_problem(const wxString& text) {
  desktop::show_message_box(this, load_problem_caption, text, wxOK | wxICON_WARNING);
}

add_choice table_dialog::ask_add_entry(const wxString& copy_caption) {
  add_entry_dialog dialog(this, copy_caption);
  return dialog.ShowModal() == wxID_OK ? dialog.choice() : add_nothing;
}

// At most one half of the pair is set, the drive taking precedence: drive 2 gives {2, -1}, changer
// 1 gives {-1, 1}, and a dismissed dialog gives {-1, -1}.
std::pair<int, int> table_dialog::ask_add_device() {
  add_device_dialog dialog(this, editor_.picks(), editor_.picks_note());
  if (dialog.ShowModal() != wxID_OK) return {-1, -1};
  return dialog.drive() >= 0 ? std::pair{dialog.drive(), -1} : std::pair{-1, dialog.changer()};
}

void table_dialog::show_about() {
  about_dialog about(this);
  about.ShowModal();
}

// EndModal is valid only while a modal loop runs. A dialog opened with Show is just hidden with
// its return code set, and destroying it stays with its owner.
void table_dialog::finish(int code) {
  if (IsModal()) {
    EndModal(code);
  } else {
    SetReturnCode(code);
    Hide();
  }
}

void table_dialog::fill_lists() {
  fill_list(drives_, editor_.table().drives());
  fill_list(changers_, editor_.table().changers());
}

void table_dialog::show_pane_state() {
  const bool shown = current_drive_ >= 0 || current_changer_ >= 0;
  const std::string note = editor_.pane_note(shown);
  // Set before it wraps: Wrap breaks the label it holds.
  note_->SetLabel(text_of(note));
  // The tabs can still be narrow or hidden at this point, for instance when the constructor gets
  // here before the dialog is laid out, so the width never falls below note_width: tabs 300 wide
  // still give 480 at normal scale.
  note_->Wrap(std::max(tabs_->GetSize().x, FromDIP(note_width)));
  note_->Show(!note.empty());
  tabs_->Show(note.empty());
  name_->Enable(shown);
  FindWindow(id_delete_entry)->Enable(shown);
  FindWindow(id_add_entry)->Enable(editor_.can_add());
  Layout();
}

// Writes the shown entry's controls back to the table. At most one of the two positions is set,
// since showing either kind closes the pages first. The pages stay on screen afterwards but are no
// longer tied to an entry, so whoever keeps them visible must show the entry again.
void table_dialog::commit() {
  drive_table& table = editor_.table();
  if (tape_drive_entry* d = current_drive_ >= 0 ? table.drive_at(size_t(current_drive_)) : nullptr) {
    // Starting from the form as it was shown keeps the values that no control holds; the pages
    // then overwrite only their own parts.
    drive_form f = drive_form_;
    f.name = name_->GetValue().utf8_string();
    if (single_) {
      single_->read_drive(f);
    } else {
      general_->read_drive(f);
      blocking_->read_drive(f);
      // The modes do not travel in the form: modes_ takes them straight from the page's view.
      modes_.commit(modes_page_->view());
    }
    name_changed_ = commit_drive(f, *d, single_ ? drive_pages::single : drive_pages::full,
                                 editor_.master_edit());
  }
  if (media_changer_entry* c =
          current_changer_ >= 0 ? table.changer_at(size_t(current_changer_)) : nullptr) {
    changer_form f = changer_form_;
    f.name = name_->GetValue().utf8_string();
    general_->read_changer(f);
    name_changed_ = commit_changer(f, *c);
  }
  // Forgetting the position makes a second commit harmless, even if entries have since been added
  // or removed.
  current_drive_ = current_changer_ = -1;
  modes_.close();
}

// Drops the shown entry without writing it; a caller that wants the edits kept calls commit first.
void table_dialog::close_pages() {
  modes_.close();
  current_drive_ = current_changer_ = -1;
  // This destroys the page windows, so the four page pointers are cleared right after it. Later
  // code tests single_ to tell which kind of pages is up.
  tabs_->DeleteAllPages();
  general_ = nullptr;
  blocking_ = nullptr;
  modes_page_ = nullptr;
  single_ = nullptr;
  name_->ChangeValue("");
  show_pane_state();
}

// The position must be a valid one, as the entry is used without a check.
void table_dialog::show_drive(size_t position) {
  close_pages();
  tape_drive_entry& d = *editor_.table().drive_at(position);
  // Qualified because the member function of the same name hides the free one.
  drive_form_ = qr::show_drive(d, editor_.table());
  name_->ChangeValue(text_of(d.name));
  if (editor_.full_edit()) {
    general_ = new general_page(tabs_, editor_.master_edit());
    blocking_ = new blocking_page(tabs_, editor_.master_edit());
    modes_page_ = new modes_page(tabs_, modes_);
    modes_page_->on_message = [this](const wxString& text) { show_message(text); };
    tabs_->AddPage(general_, "General", true);
    tabs_->AddPage(blocking_, "Blocking");
    tabs_->AddPage(modes_page_, "Modes");
    general_->show_drive(drive_form_);
    blocking_->show_drive(drive_form_);
    // This page gets the table's entry itself rather than the form, so modes_ has to be closed
    // before that entry is removed or moved.
    modes_page_->show_drive(d);
  } else {
    single_ = new single_page(tabs_, editor_.master_edit());
    tabs_->AddPage(single_, "Tape Drive Parameters", true);
    single_->show_drive(drive_form_);
  }
  // Set only now, since close_pages above reset it. The pane state is then worked out again with
  // an entry shown.
  current_drive_ = int(position);
  show_pane_state();
}

void table_dialog::show_changer(size_t position) {
  close_pages();
  const media_changer_entry& c = *editor_.table().changer_at(position);
  changer_form_ = qr::show_changer(c);
  name_->ChangeValue(text_of(c.name));
  general_ = new general_page(tabs_, editor_.master_edit());
  tabs_->AddPage(general_, "General", true);
  general_->show_changer(changer_form_);
  current_changer_ = int(position);
  show_pane_state();
}

// SetSelection sends no event in wxWidgets, so the handler is called directly to make the pages
// follow. Position -1 clears the selection and ends with no entry shown.
void table_dialog::select_drive(int position) {
  drives_->SetSelection(position);
  wxCommandEvent event(wxEVT_LISTBOX, id_drive_list);
  on_drive_selected(event);
}

void table_dialog::select_changer(int position) {
  changers_->SetSelection(position);
  wxCommandEvent event(wxEVT_LISTBOX, id_changer_list);
  on_changer_selected(event);
}

void table_dialog::selection_changed(wxListBox* list, wxListBox* other,
                                     void (table_dialog::*show)(size_t)) {
  // The list already points at the new entry here, but commit goes by current_drive_ and
  // current_changer_, so the edits still land in the entry being left.
  commit();
  other->SetSelection(wxNOT_FOUND);
  const int position = list->GetSelection();
  if (position == wxNOT_FOUND) {
    show_pane_state();
    return;
  }
  // A changed name needs fresh list texts. Refilling loses the selection, hence the position read
  // beforehand is set again.
  if (name_changed_) {
    fill_lists();
    list->SetSelection(position);
  }
  (this->*show)(size_t(position));
}

void table_dialog::on_drive_selected(wxCommandEvent&) {
  selection_changed(drives_, changers_, &table_dialog::show_drive);
}

void table_dialog::on_changer_selected(wxCommandEvent&) {
  selection_changed(changers_, drives_, &table_dialog::show_changer);
}

void table_dialog::on_delete(wxCommandEvent&) {
  // The pages of the entry go with it, so no edit is left standing for an entry that is gone.
  drive_table& table = editor_.table();
  // Only one list has a selection at a time, because selection_changed clears the other. With the
  // pages closed first, the commit inside the following select call cannot write the removed
  // entry's values over the one that moved into its place.
  if (const int d = drives_->GetSelection(); d != wxNOT_FOUND) {
    close_pages();
    table.remove_drive(size_t(d));
    fill_lists();
    select_drive(position_after_removal(d, table.drives().size()));
  } else if (const int c = changers_->GetSelection(); c != wxNOT_FOUND) {
    close_pages();
    table.remove_changer(size_t(c));
    fill_lists();
    select_changer(position_after_removal(c, table.changers().size()));
  }
}

void table_dialog::on_add(wxCommandEvent&) {
  const int d = drives_->GetSelection(), c = changers_->GetSelection();
  drive_table& table = editor_.table();
  int new_drive = -1, new_changer = -1;
  if (editor_.master_edit()) {
    wxString caption;
    if (d != wxNOT_FOUND) caption = wxString::Format("Drive like %s", drives_->GetString(d));
    else if (c != wxNOT_FOUND) caption = wxString::Format("Changer like %s", changers_->GetString(c));
    const add_choice choice = ask_add_entry(caption);
    if (choice == add_nothing) return;
    commit();  // a copy takes the edits made so far, and the table may move its entries
    if (choice == add_drive) new_drive = int(editor_.add_new_drive());
    else if (choice == add_changer) new_changer = int(editor_.add_new_changer());
    else if (d != wxNOT_FOUND) new_drive = int(editor_.add_drive_like(*table.drive_at(size_t(d))));
    else if (c != wxNOT_FOUND) new_changer = int(editor_.add_changer_like(*table.changer_at(size_t(c))));
  } else {
    // Without master edit, a new entry is a copy of one of the editor's picks. The position is
    // checked against the list's size, and an answer of {-1, -1} returns before any commit,
    // leaving the pages as they were.
    const auto [pick_drive, pick_changer] = ask_add_device();
    const drive_table& picks = editor_.picks();
    if (pick_drive >= 0 && size_t(pick_drive) < picks.drives().size()) {
      commit();
      new_drive = int(editor_.add_drive_like(picks.drives()[size_t(pick_drive)]));
    } else if (pick_changer >= 0 && size_t(pick_changer) < picks.changers().size()) {
      commit();
      new_changer = int(editor_.add_changer_like(picks.changers()[size_t(pick_changer)]));
    } else {
      return;
    }
  }
  // The edits were committed above, so closing loses nothing. The lists are refilled before
  // selecting because the new position does not exist in them yet.
  close_pages();
  fill_lists();
  if (new_drive >= 0) select_drive(new_drive);
  else if (new_changer >= 0) select_changer(new_changer);
}

void table_dialog::on_ok(wxCommandEvent&) {
  commit();
  if (editor_.save() != 0) {
    // The edits are still in the table: say so and stay, so that they can be saved elsewhere
    // or the folder put right.
    show_message(wxString::Format("The table could not be saved to %s.",
                                  text_of(editor_.table().file_name())));
    // The commit above untied the pages from their entry. Selecting it again rebuilds them and
    // sets the current position, so that further edits are committed by the next OK.
    if (const int d = drives_->GetSelection(); d != wxNOT_FOUND) select_drive(d);
    else if (const int c = changers_->GetSelection(); c != wxNOT_FOUND) select_changer(c);
    return;
  }
  close_pages();
  finish(wxID_OK);
}

void table_dialog::on_cancel(wxCommandEvent&) {
  // No commit here: what stands only in the controls is dropped, and the table is not saved.
  close_pages();
  finish(wxID_CANCEL);
}

}  // namespace qr::tapeconf_ui
