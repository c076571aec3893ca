/*
 * Builds the two modal dialogs that ask which entry to add and keeps their controls for the caller
 * to query afterwards. Neither dialog touches a table: one answers with an add_choice, the other
 * with positions in the pick table it was filled from. The caller reads the answer after the
 * dialog closes and before it is destroyed, since the answers come straight from the controls.
 */
#include "tapeconf/window/add_dialogs.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "desktop/controls/window_spacing.h"

namespace qr::tapeconf_ui {

add_entry_dialog::add_entry_dialog(wxWindow* parent, const wxString& copy_caption)
    : wxDialog(parent, wxID_ANY, "Add entry to table") {
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Type of device to add");
  // A hidden first radio of the group, so that none of the three starts checked.
  auto* none = new wxRadioButton(group->GetStaticBox(), wxID_ANY, "", wxDefaultPosition,
                                 wxDefaultSize, wxRB_GROUP);
  none->Hide();
  none->SetValue(true);
  drive_ = new wxRadioButton(group->GetStaticBox(), id_add_drive_radio, "Add new tape drive entry");
  changer_ = new wxRadioButton(group->GetStaticBox(), id_add_changer_radio,
                               "Add new media changer entry");
  copy_ = new wxRadioButton(group->GetStaticBox(), id_add_copy_radio,
                            copy_caption.empty() ? wxString("Copy of the selected entry") : copy_caption);
  // The copy radio stays visible without a selected entry, but cannot be chosen.
  copy_->Enable(!copy_caption.empty());
  for (auto* r : {drive_, changer_, copy_}) group->Add(r, 0, wxALL, 4);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(group, 1, wxEXPAND | wxALL, FromDIP(qr::desktop::row_border));
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL,
           FromDIP(qr::desktop::row_border));
  SetSizerAndFit(qr::desktop::within_window_edge(this, top));
}

// OK is enabled from the start, so a caller can get add_nothing after OK as well as a real choice.
add_choice add_entry_dialog::choice() const {
  if (drive_->GetValue()) return add_drive;
  if (changer_->GetValue()) return add_changer;
  if (copy_->GetValue()) return add_copy;
  return add_nothing;
}

add_device_dialog::add_device_dialog(wxWindow* parent, const drive_table& picks,
                                     const std::string& note)
    : wxDialog(parent, wxID_ANY, "Add device entry") {
  drives_ = new wxListBox(this, id_pick_drives, wxDefaultPosition, wxSize(320, 120), 0, nullptr,
                          wxLB_SINGLE | wxLB_HSCROLL);
  changers_ = new wxListBox(this, id_pick_changers, wxDefaultPosition, wxSize(320, 80), 0,
                            nullptr, wxLB_SINGLE | wxLB_HSCROLL);
  // The lists are filled in table order and are not sorted, so position 2 in a list is entry 2 in
  // picks; a sorting list style would make drive() and changer() point at the wrong entries.
  for (const auto& d : picks.drives()) drives_->Append(wxString::FromUTF8(d.name.c_str()));
  for (const auto& c : picks.changers()) changers_->Append(wxString::FromUTF8(c.name.c_str()));
  // One pick at a time: choosing in one list clears the other.
  drives_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { changers_->SetSelection(wxNOT_FOUND); });
  // SetSelection sends no event, so the two handlers do not set each other off.
  changers_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { drives_->SetSelection(wxNOT_FOUND); });
  for (auto* list : {drives_, changers_})
    list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { EndModal(wxID_OK); });
  auto* top = new wxBoxSizer(wxVERTICAL);
  const int border = FromDIP(qr::desktop::row_border);
  if (!note.empty()) {
    // Nothing to pick: why, in place of two empty lists.
    auto* said = new wxStaticText(this, id_picks_note, wxString::FromUTF8(note));
    // Wrapped to the width of the drive list, which therefore has to exist even when it is about
    // to be hidden.
    said->Wrap(drives_->GetSize().x);
    top->Add(said, 0, wxALL, border);
    drives_->Hide();
    changers_->Hide();
  } else {
    top->Add(new wxStaticText(this, wxID_ANY, "Tape drives"), 0, wxLEFT | wxTOP, border);
    top->Add(drives_, 1, wxEXPAND | wxALL, border);
    top->Add(new wxStaticText(this, wxID_ANY, "Media changers"), 0, wxLEFT, border);
    top->Add(changers_, 1, wxEXPAND | wxALL, border);
  }
  auto* buttons = CreateStdDialogButtonSizer(wxOK | wxCANCEL);
  // The OK button exists only once CreateStdDialogButtonSizer has made it, so this lookup has to
  // follow that call.
  if (auto* ok = FindWindow(wxID_OK)) {
    ok->SetLabel("Add device");
    ok->Enable(note.empty());
  }
  top->Add(buttons, 0, wxEXPAND | wxALL, border);
  SetSizerAndFit(qr::desktop::within_window_edge(this, top));
}

}  // namespace qr::tapeconf_ui
