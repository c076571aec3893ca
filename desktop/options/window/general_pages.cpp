/*
 * Implements five pages of the option sheets: backup, restore, encryption, virus scanning and
 * database cleanup. Each page builds its controls once, fills them in load() from a record of the
 * session and writes them back in store(). Restore and encryption also check their input in
 * leave(), which shows the message, moves the focus to the field at fault and returns false. Where
 * one control governs others, a small method applies its state, called both from load() and from
 * the control's event, because setting a value in code sends no such event.
 */
#include "desktop/options/window/general_pages.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "desktop/controls/window_spacing.h"
#include "desktop/options/general_page_rules.h"
#include "desktop/options/window/option_message.h"
#include "desktop/options/window/page_layout.h"

namespace qr::desktop::options {
namespace {

// The position in this array is the value kept in Backup_Type, and type_texts follows the same
// order. Type 2, for example, is "Differential" and takes the third text. A new type needs an
// entry in both arrays and a wider range check in load().
const char* const type_names[] = {"Full", "Incremental", "Differential", "SnapShot"};
const char* const type_texts[] = {
    "Backs up all selected files, and marks each file as backed up.",
    "Backs up selected files that have changed since the last backup and marks them as backed "
    "up.",
    "Backs up selected files that have changed since the last backup and does not mark them as "
    "backed up.",
    "Backs up all selected files, and does not mark each file as backed up.",
};

}  // namespace

// ---- Backup

backup_page::backup_page(wxWindow* parent, const option_session& session)
    : option_page(parent, session) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  intro_ = add_label(this, sizer, 1224, "");
  type_label_ = new wxStaticText(this, 1225, "");
  sizer->Add(type_label_, 0, wxLEFT | wxTOP, FromDIP(row_border));
  type_ = new wxChoice(this, 1226);
  for (const char* name : type_names) type_->Append(name);
  sizer->Add(type_, 0, wxALL, FromDIP(row_border));
  type_text_ = add_label(this, sizer, 1228, "");
  verify_ = add_check(this, sizer, 1360, "&Verify after backup", false);
  acl_ = add_check(this, sizer, 1563, "&Backup ACL file permissions", false);
  compress_ = add_check(this, sizer, 1330, "&Compress backup files", false);
  always_save_ = add_check(this, sizer, 1646, "&Automatically save backup jobs", false);
  partial_ = add_check(this, sizer, 1745, "&Keep partial backups upon aborting backup operation",
                       false);
  set_page_rows(sizer);
  // The handler covers choices the user makes; load() calls show_type_text() itself after
  // SetSelection, which sends no event.
  type_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { show_type_text(); });
}

void backup_page::load() {
  const OptionsRecord& o = session_.options();
  // The wording depends on whether the sheet edits one job's settings or the defaults, so it is
  // set at load and not when the page is built.
  intro_->SetLabel(
      session_.job_settings
          ? "Select a backup type.  The option you select here depends on how often you back "
            "up, how quickly you want to restore, and how much storage space you have."
          : "Select a default backup type.  The option you select here depends on how often you "
            "back up, how quickly you want to restore, and how much storage space you have.");
  // Wrap puts line breaks into the label's present text, so it has to follow every SetLabel.
  intro_->Wrap(FromDIP(440));
  type_label_->SetLabel(session_.job_settings ? "Backup type" : "Default backup type");
  // A stored type outside 0 to 3 shows no selection instead of indexing past the names. With 7 in
  // the record the choice is blank, and store() leaves the 7 alone unless the user picks a type.
  type_->SetSelection(o.Backup_Type >= 0 && o.Backup_Type < 4 ? o.Backup_Type : wxNOT_FOUND);
  verify_->SetValue(o.Backup_Verify);
  acl_->SetValue(o.Backup_ACL);
  compress_->SetValue(o.Compress_Files);
  always_save_->SetValue(o.Always_Save);
  partial_->SetValue(o.Partial_Bck);
  show_type_text();
  Layout();
}

void backup_page::show_type_text() {
  const int type = type_->GetSelection();
  // With nothing selected there is no text to look up: wxNOT_FOUND is -1 and cannot index the
  // array. The text already shown stays.
  if (type == wxNOT_FOUND) return;
  type_text_->SetLabel(type_texts[type]);
  type_text_->Wrap(FromDIP(440));
  Layout();
}

void backup_page::store() {
  OptionsRecord& o = session_.options();
  // Writing without this test would put wxNOT_FOUND, -1, into the record.
  if (type_->GetSelection() != wxNOT_FOUND) o.Backup_Type = type_->GetSelection();
  o.Backup_Verify = verify_->GetValue();
  o.Backup_ACL = acl_->GetValue();
  o.Compress_Files = compress_->GetValue();
  o.Always_Save = always_save_->GetValue();
  o.Partial_Bck = partial_->GetValue();
}

// ---- Restore

restore_page::restore_page(wxWindow* parent, const option_session& session)
    : option_page(parent, session) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* exist = new wxStaticBoxSizer(wxVERTICAL, this, "When a file already exists");
  wxWindow* exist_box = exist->GetStaticBox();
  // The ids of these buttons are the very values kept in the record: load() compares them with
  // Restore_File_Exist and store() writes the chosen id back. The same holds for the location
  // buttons and Restore_Place, so changing an id changes what is stored.
  exist_[0] = add_radio(exist_box, exist, restore_do_not_overwrite,
                        "&Do not overwrite existing files", true);
  exist_[1] = add_radio(exist_box, exist, restore_overwrite_older,
                        "&Overwrite existing files if they are older");
  exist_[2] = add_radio(exist_box, exist, restore_overwrite_always, "O&verwrite existing files");
  sizer->Add(exist, 0, wxALL | wxEXPAND, FromDIP(row_border));
  auto* place = new wxStaticBoxSizer(wxVERTICAL, this, "Restore location");
  wxWindow* place_box = place->GetStaticBox();
  place_[0] = add_radio(place_box, place, restore_to_original,
                        "&Restore file(s) to original location", true);
  place_[1] = add_radio(place_box, place, restore_to_temporary,
                        "R&estore file(s) to temporary location");
  location_ = add_field(place_box, place, 1223, "", "", 1222);
  // The browse button is made by add_field() under id 1222, so it is fetched from the box that
  // holds it.
  browse_ = static_cast<wxButton*>(place_box->FindWindow(1222));
  sizer->Add(place, 0, wxALL | wxEXPAND, FromDIP(row_border));
  acl_ = add_check(this, sizer, 1305, "&Restore ACL file permissions", false);
  set_page_rows(sizer);
  for (wxRadioButton* r : place_)
    r->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { apply_place(); });
  browse_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    const std::string picked =
        pick_folder(this, "Select location for restore",
                                            utf8(location_->GetValue()), session_.devices);
    // An empty result means no folder was picked, and the path already in the field is kept.
    if (!picked.empty()) location_->SetValue(wx_text(picked));
  });
}

void restore_page::load() {
  const OptionsRecord& o = session_.options();
  for (wxRadioButton* r : exist_) r->SetValue(r->GetId() == o.Restore_File_Exist);
  for (wxRadioButton* r : place_) r->SetValue(r->GetId() == o.Restore_Place);
  acl_->SetValue(o.Restore_ACL);
  location_->SetValue(wx_text(o.Restore_Tmp_Loc));
  // Comes after the radio buttons are set, since it reads them to decide whether the location row
  // is seen.
  apply_place();
}

// The path field and its browse button are there only for a temporary location. Hiding them
// changes the space the rows need, hence the Layout() at the end.
void restore_page::apply_place() {
  const bool temporary = place_[1]->GetValue();
  location_->Show(temporary);
  location_->Enable(temporary);
  browse_->Show(temporary);
  browse_->Enable(temporary);
  Layout();
}

// The path is checked together with the chosen place. A result of 0 is a pass; any other number is
// the message to show, and the page keeps the focus in the path field.
bool restore_page::leave() {
  const int place = place_[1]->GetValue() ? restore_to_temporary : restore_to_original;
  if (const int message = check_restore_location(place, utf8(location_->GetValue()))) {
    show_message(this, message, wxOK | wxICON_WARNING);
    location_->SetFocus();
    return false;
  }
  return true;
}

void restore_page::store() {
  OptionsRecord& o = session_.options();
  // The record is written only for a button that is on, so a group with none chosen keeps its
  // stored value.
  for (wxRadioButton* r : exist_)
    if (r->GetValue()) o.Restore_File_Exist = r->GetId();
  for (wxRadioButton* r : place_)
    if (r->GetValue()) o.Restore_Place = r->GetId();
  // Choosing the original location clears the stored path: a folder typed earlier and then hidden
  // is not kept.
  o.Restore_Tmp_Loc = place_[1]->GetValue() ? utf8(location_->GetValue()) : std::string();
  o.Restore_ACL = acl_->GetValue();
}

// ---- Encryption

encryption_page::encryption_page(wxWindow* parent, const option_session& session)
    : option_page(parent, session) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  add_label(this, sizer, 1254,
            "Encryption will protect all communications between you and the required devices.  "
            "Your files will also be stored encrypted on the backup media providing the maximum "
            "in privacy and security.");
  encrypt_ = add_check(this, sizer, 1267, "Encrypt files on backup", false);
  auto* grid = new wxFlexGridSizer(3, FromDIP(4), FromDIP(6));
  grid->AddGrowableCol(1);
  key_label_ = new wxStaticText(this, 1280, "Secret key");
  key_ = new wxTextCtrl(this, 1287, "", wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
  key_error_ = new wxStaticText(this, 1636, "");
  verify_label_ = new wxStaticText(this, 1288, "Verify secret key");
  verify_ = new wxTextCtrl(this, 1289, "", wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
  verify_error_ = new wxStaticText(this, 1637, "");
  // The error texts take their cells in the grid from the start but stay hidden until leave()
  // finds something wrong.
  for (wxStaticText* error : {key_error_, verify_error_}) {
    error->SetForegroundColour(*wxRED);
    error->Hide();
  }
  // The order fills the three-column grid row by row: label, field, error for the key, then the
  // same for its verification. The casts give the list a single element type, which its deduction
  // needs.
  for (wxWindow* w : {static_cast<wxWindow*>(key_label_), static_cast<wxWindow*>(key_),
                      static_cast<wxWindow*>(key_error_), static_cast<wxWindow*>(verify_label_),
                      static_cast<wxWindow*>(verify_), static_cast<wxWindow*>(verify_error_)})
    grid->Add(w, 0, wxALIGN_CENTER_VERTICAL | (w == key_ || w == verify_ ? wxEXPAND : 0));
  sizer->Add(grid, 0, wxALL | wxEXPAND, FromDIP(row_border));
  set_page_rows(sizer);
  // Both fields get the same limit; a shorter one on either side would make a long key impossible
  // to verify.
  key_->SetMaxLength(max_secret_key_length);
  verify_->SetMaxLength(max_secret_key_length);
  encrypt_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { apply_box(); });
}

void encryption_page::load() {
  const OptionsRecord& o = session_.options();
  encrypt_->SetValue(o.Backup_Encrypt_Files);
  key_->ChangeValue(wx_text(o.Secret_Key));
  // The stored key goes into both fields, so a user who changes nothing has two equal entries when
  // leave() compares them.
  verify_->ChangeValue(wx_text(o.Secret_Key));
  apply_box();
}

void encryption_page::apply_box() {
  const bool on = encrypt_->GetValue();
  for (wxWindow* w : {static_cast<wxWindow*>(key_), static_cast<wxWindow*>(verify_),
                      static_cast<wxWindow*>(key_label_), static_cast<wxWindow*>(verify_label_)})
    w->Enable(on);
}

// Clears the errors of the last attempt, then checks the box and both fields together. On failure
// it shows the message, labels the field at fault and puts the focus there.
bool encryption_page::leave() {
  key_error_->Hide();
  verify_error_->Hide();
  const key_check r = check_secret_key(encrypt_->GetValue(), utf8(key_->GetValue()),
                                       utf8(verify_->GetValue()));
  if (r.passed()) {
    // The key enters the record as soon as the page is left, ahead of store(), and only while
    // encryption is on. With the box off the record's key is untouched until store().
    if (encrypt_->GetValue()) session_.options().Secret_Key = utf8(key_->GetValue());
    return true;
  }
  show_message(this, r.message, wxOK | wxICON_WARNING);
  wxStaticText* error = r.focus == key_field::verification ? verify_error_ : key_error_;
  // The label is a message number of its own, and 0 means no text beside the field. For example,
  // 433 shows "Missing secret key", while a number other than 433 and 434 shows "Verification
  // failed".
  if (r.label) {
    error->SetLabel(r.label == 433 ? "Missing secret key"
                    : r.label == 434 ? "Invalid secret key"
                                     : "Verification failed");
    error->Show();
  }
  (r.focus == key_field::verification ? verify_ : key_)->SetFocus();
  Layout();
  return false;
}

void encryption_page::store() {
  OptionsRecord& o = session_.options();
  o.Backup_Encrypt_Files = encrypt_->GetValue();
  // The box is passed along with the typed key, so stored_secret_key() can take the encryption
  // state into account when it chooses what to keep.
  o.Secret_Key = stored_secret_key(encrypt_->GetValue(), utf8(key_->GetValue()));
}

// ---- Anti-Virus

anti_virus_page::anti_virus_page(wxWindow* parent, const option_session& session)
    : option_page(parent, session) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  enabled_ = add_check(this, sizer, 1276, "&Enable Virus Scanning", false);
  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Action on infected files");
  group_ = box->GetStaticBox();
  // wxStaticBoxSizer makes its own box, so the id is given afterwards.
  group_->SetId(1277);
  auto* grid = new wxFlexGridSizer(2, FromDIP(4), FromDIP(12));
  skip_ = new wxRadioButton(group_, virus_skip, "&Skip", wxDefaultPosition, wxDefaultSize,
                            wxRB_GROUP);
  skip_text_ = new wxStaticText(group_, 1282, "Do not process file");
  ignore_ = new wxRadioButton(group_, virus_ignore, "&Ignore");
  ignore_text_ = new wxStaticText(group_, 1281, "Process the file despite virus warning.");
  for (wxWindow* w : {static_cast<wxWindow*>(skip_), skip_text_,
                      static_cast<wxWindow*>(ignore_), ignore_text_})
    grid->Add(w, 0, wxALIGN_CENTER_VERTICAL);
  box->Add(grid, 0, wxALL, FromDIP(6));
  sizer->Add(box, 0, wxALL | wxEXPAND, FromDIP(row_border));
  set_page_rows(sizer);
  enabled_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { apply_box(); });
}

void anti_virus_page::load() {
  const OptionsRecord& o = session_.options();
  enabled_->SetValue(o.Virus_Enabled);
  skip_->SetValue(o.Virus_Action == virus_skip);
  ignore_->SetValue(o.Virus_Action == virus_ignore);
  apply_box();
}

// The whole action group, frame included, disappears while scanning is off. The buttons keep their
// state when hidden, so switching the box off and on again does not lose the choice.
void anti_virus_page::apply_box() {
  const bool on = enabled_->GetValue();
  for (wxWindow* w : {group_, static_cast<wxWindow*>(skip_), static_cast<wxWindow*>(ignore_),
                      skip_text_, ignore_text_}) {
    w->Show(on);
    w->Enable(on);
  }
  Layout();
}

void anti_virus_page::store() {
  OptionsRecord& o = session_.options();
  // Skip is tested first, and 0 is stored when neither button is on. The action is stored even
  // with scanning off, so it is there when scanning is enabled again.
  o.Virus_Action = skip_->GetValue() ? virus_skip : ignore_->GetValue() ? virus_ignore : 0;
  o.Virus_Enabled = enabled_->GetValue();
}

// ---- Database Utilities

database_page::database_page(wxWindow* parent, const option_session& session)
    : option_page(parent, session) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  cleanup_ = add_check(this, sizer, 1563,
                       "&Run program database cleanup every time program starts.", false);
  set_page_rows(sizer);
}

// Both directions use default_options directly instead of options(), because the cleanup at
// program start belongs to the defaults and not to a job. The pointer must be set for this page,
// as it is used without a test.
void database_page::load() { cleanup_->SetValue(session_.default_options->Run_Cleanup); }

void database_page::store() { session_.default_options->Run_Cleanup = cleanup_->GetValue(); }

}  // namespace qr::desktop::options
