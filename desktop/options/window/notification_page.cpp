/*
 * Converts between the page's controls and a notification_state, and leaves the decisions to the
 * functions of notification_rules.h. load() fills the controls, each log or e-mail click runs
 * apply_rules(), leave() checks the current choices and store() writes them to the record. The
 * controls are the only copy of unsaved choices, so state() is read afresh whenever a rule needs
 * them.
 */
#include "desktop/options/window/notification_page.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>

#include "desktop/controls/focus_keeper.h"
#include "desktop/controls/window_spacing.h"
#include "desktop/options/window/email_dialog.h"
#include "desktop/options/window/option_message.h"
#include "desktop/options/window/page_layout.h"

namespace qr::desktop::options {
namespace {

// The log level stored for each radio button by position: the third button, Detail, stores 3.
// Level 1 has no button.
constexpr int log_values[] = {0, 2, 3};

}  // namespace

notification_page::notification_page(wxWindow* parent, const option_session& session, int mode)
    : option_page(parent, session), mode_(mode) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* logs = new wxStaticBoxSizer(wxHORIZONTAL, this, "Log file");
  const char* const log_names[] = {"&None", "&Summary", "&Detail"};
  // Only i == 0 opens a radio group, so these three buttons exclude each other and stay
  // independent of the four notify buttons below.
  for (int i = 0; i < 3; ++i)
    log_[i] = add_radio(logs->GetStaticBox(), logs, 1558 + i, log_names[i], i == 0);
  sizer->Add(logs, 0, wxALL | wxEXPAND, FromDIP(row_border));

  auto* delivery = new wxStaticBoxSizer(wxVERTICAL, this, "Delivery");
  wxWindow* box = delivery->GetStaticBox();
  email_ = add_check(box, delivery, 1321, email_box_text(mode), false);
  auto* log_boxes = new wxBoxSizer(wxHORIZONTAL);
  backup_logs_ = add_check(box, log_boxes, 1089, "&Backup logs", false);
  restore_logs_ = add_check(box, log_boxes, 1090, "&Restore logs", false);
  delivery->Add(log_boxes, 0, wxLEFT, FromDIP(row_indent));
  settings_ = new wxButton(box, 1088, "E-&mail Settings...");
  delivery->Add(settings_, 0, wxALL, FromDIP(row_border));
  print_ = add_check(box, delivery, 1563, "&Print log (Prints log file to your default printer)",
                     false);
  sizer->Add(delivery, 0, wxALL | wxEXPAND, FromDIP(row_border));

  auto* notify = new wxStaticBoxSizer(wxVERTICAL, this, "Notify me");
  const char* const notify_names[] = {"ONLY &if operation had messages/errors/warnings",
                                      "ONLY i&f operation had errors/warnings",
                                      "ONLY if &operation had errors", "&Always"};
  for (int i = 0; i < 4; ++i)
    notify_[i] = add_radio(notify->GetStaticBox(), notify, 1744 + i, notify_names[i], i == 0);
  sizer->Add(notify, 0, wxALL | wxEXPAND, FromDIP(row_border));
  set_page_rows(sizer);

  // These events come from user clicks only. SetValue() sends none, so code that sets the boxes
  // has to call apply_rules() itself.
  for (wxRadioButton* r : log_) r->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { apply_rules(); });
  email_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { apply_rules(); });
  settings_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { open_email_settings(); });
}

// Reads the controls back into a state. The log choice goes through log_values, while the notify
// choice is the button's index: "Always" gives 3. With no button set in a group, the field keeps
// the default of notification_state.
notification_state notification_page::state() const {
  notification_state s;
  for (int i = 0; i < 3; ++i)
    if (log_[i]->GetValue()) s.log_write = log_values[i];
  for (int i = 0; i < 4; ++i)
    if (notify_[i]->GetValue()) s.notify = i;
  s.email = email_->GetValue();
  s.backup_logs = backup_logs_->GetValue();
  s.restore_logs = restore_logs_->GetValue();
  s.print = print_->GetValue();
  return s;
}

// The inverse of state(): a log_write of 2 sets button 1, Summary. It does not update which
// controls are enabled, so apply_rules() has to follow.
void notification_page::show_state(const notification_state& s) {
  for (int i = 0; i < 3; ++i) log_[i]->SetValue(log_values[i] == s.log_write);
  for (int i = 0; i < 4; ++i) notify_[i]->SetValue(i == s.notify);
  email_->SetValue(s.email);
  backup_logs_->SetValue(s.backup_logs);
  restore_logs_->SetValue(s.restore_logs);
  print_->SetValue(s.print);
}

void notification_page::load() {
  show_state(load_notification(session_.options(), mode_));
  apply_rules();
}

void notification_page::apply_rules() {
  // Created before any control is disabled, because the control that has the focus may be among
  // them.
  const focus_keeper keep(this);
  const notification_enables e = notification_enabled(state(), mode_);
  email_->Enable(e.email);
  print_->Enable(e.email);
  settings_->Enable(e.settings_button);
  for (wxCheckBox* box : {backup_logs_, restore_logs_}) {
    // The two log boxes are hidden as well as disabled, so the Layout() below is needed to close
    // or reopen their space.
    box->Show(e.log_boxes);
    box->Enable(e.log_boxes);
  }
  Layout();
}

void notification_page::open_email_settings() {
  email_dialog dialog(this, session_.options());
  dialog.ShowModal();
  // The button has the focus back once the dialog has gone, however GTK hands it over: the
  // settings left incomplete disable it, and the focus moves on.
  const focus_keeper keep(this, settings_);
  // Checked whatever button closed the dialog, since ShowModal()'s result is not used. Taking the
  // state from the controls first and showing it again keeps the page's other unsaved choices.
  // Both record pointers are dereferenced here, so both must be set whichever one the page edits.
  if (!session_.options().EmailComplete) {
    notification_state s = state();
    clear_incomplete_mailing(mode_, *session_.default_options, *session_.job_options, s);
    show_state(s);
  }
  apply_rules();
}

bool notification_page::leave() {
  const notification_state s = state();
  // The check returns a message id. 444 warns and keeps the user on the page; 443 offers a choice,
  // where Retry stays and Cancel clears the three mailing boxes and lets the user go. Any other
  // value passes.
  const int message = check_notification_leave(s, mode_, session_.options().EmailComplete);
  if (message == 444) {
    show_message(this, message, wxOK | wxICON_WARNING);
    email_->SetFocus();
    return false;
  }
  if (message == 443) {
    if (ask_retry(this, message)) return false;
    for (wxCheckBox* box : {email_, backup_logs_, restore_logs_}) box->SetValue(false);
    apply_rules();
  }
  return true;
}

void notification_page::store() { store_notification(state(), mode_, session_.options()); }

}  // namespace qr::desktop::options
