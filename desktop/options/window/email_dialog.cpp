#include "desktop/options/window/email_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <mutex>

#include "desktop/app/detached_work.h"
#include "desktop/controls/dialog_placement.h"
#include "desktop/controls/small_controls.h"
#include "desktop/controls/window_spacing.h"
#include "desktop/options/option_texts.h"
#include "desktop/options/window/option_message.h"
#include "desktop/options/window/page_layout.h"

namespace qr::desktop::options {

// What the dialog and its test's thread share. The thread tells the dialog its answer only
// while the dialog is there; the dialog, as it goes, cancels the test and forgets it.
struct email_dialog::mail_test {
  engine::mail_cancel cancel;
  std::mutex mutex;
  email_dialog* dialog = nullptr;  // under mutex: null once the dialog has gone
};

namespace {

constexpr int test_button = 1615;
constexpr int reset_button = 1639;
constexpr int auth_box = 1563;
constexpr int status_label = 1634;
// What a check box adds to its label: the box and the gap after it, in pixels at 96 dpi.
constexpr int check_box_room = 32;

wxStaticText* heading(wxWindow* parent, int id, const char* text) {
  auto* label = new wxStaticText(parent, id, text);
  wxFont font(wxFontInfo(11).Family(wxFONTFAMILY_SWISS).Bold());
  label->SetFont(font);
  return label;
}

}  // namespace

email_dialog::email_dialog(wxWindow* parent, OptionsRecord& record)
    : wxDialog(parent, wxID_ANY, "Configure E-mail Settings"), record_(record) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* intro = new wxStaticText(
      this, 1342,
      "The following options are used to configure sending logs via e-mail.  E-mail is "
      "delivered via SMTP only.  A SMTP server must be specified along with a valid sender "
      "and recipient e-mail addresses.");
  sizer->Add(intro, 0, wxALL | wxEXPAND, FromDIP(row_border));
  auto* grid = new wxFlexGridSizer(2, FromDIP(4), FromDIP(8));
  grid->AddGrowableCol(1);
  auto row = [&](int id, const char* label, long style = 0, int label_id = wxID_ANY) {
    grid->Add(new wxStaticText(this, label_id, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* field = new wxTextCtrl(this, id, "", wxDefaultPosition, FromDIP(wxSize(260, -1)), style);
    grid->Add(field, 1, wxEXPAND);
    return field;
  };
  auto section = [&](int id, const char* text) {
    grid->Add(heading(this, id, text), 0, wxTOP, FromDIP(6));
    grid->AddSpacer(0);
  };
  section(1475, "User Information");
  sender_name_ = row(field_sender_name, "Your Name");
  sender_ = row(field_sender, "E-Mail Address");
  section(1469, "Recipient(s) Information");
  send_to_ = row(field_send_to, "To");
  send_cc_ = row(field_send_cc, "CC");
  section(1468, "Server Information");
  host_ = row(field_host, "SMTP Server Name");
  grid->AddSpacer(0);
  auth_ = new wxCheckBox(this, auth_box, "&My SMTP server requires authentication");
  // Its box and label whole: GTK's first measure of a check button, before it is shown, left
  // the label's end out of the dialog.
  auth_->SetMinSize(wxSize(GetTextExtent(auth_->GetLabelText()).x + FromDIP(check_box_room), -1));
  grid->Add(auth_);
  user_ = row(field_user, "User Name", 0, 1604);
  password_ = row(field_password, "Password", wxTE_PASSWORD, 1605);
  auto spin_row = [&](int id, int spin_id, const char* label, int low, int high) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    auto* field = new wxTextCtrl(this, id, "", wxDefaultPosition, FromDIP(wxSize(60, -1)));
    auto* spin = new wxSpinButton(this, spin_id, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    spin->SetRange(low, high);
    spin->Bind(wxEVT_SPIN, [field](wxSpinEvent& e) {
      field->SetValue(wxString::Format("%d", e.GetPosition()));
    });
    line->Add(field, 0, wxALIGN_CENTER_VERTICAL);
    line->Add(spin, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(2));
    grid->Add(line);
    return field;
  };
  retries_ = spin_row(field_retries, 1633, "Retries", 0, max_mail_retries);
  timeout_ = spin_row(field_timeout, 1054, "Timeout Interval\n(in Seconds)", 1, max_mail_timeout);
  sizer->Add(grid, 0, wxALL | wxEXPAND, FromDIP(row_border));

  // The test button beside its hint and answer, not under them: the dialog fits the frame
  // it opens over (and a 768-pixel screen).
  sizer->Add(heading(this, 1614, "Test Settings"), 0, wxLEFT | wxRIGHT | wxTOP,
             FromDIP(row_border));
  auto* test_row = new wxBoxSizer(wxHORIZONTAL);
  auto* hint = new wxStaticText(
      this, 1741,
      "Once you have filled in the settings above, click \"Test Email Settings\" to send a test "
      "message to the recipient(s).");
  status_ = new CFlashStatic(this, status_label, "");
  status_->SetTextColor(wxColour(255, 0, 0));
  auto* texts = new wxBoxSizer(wxVERTICAL);
  texts->Add(hint, 0, wxEXPAND);
  texts->Add(status_, 0, wxTOP | wxEXPAND, FromDIP(row_border));
  test_ = new wxButton(this, test_button, "&Test Email Settings");
  test_row->Add(texts, 1, wxRIGHT, FromDIP(button_gap));
  test_row->Add(test_, 0, wxALIGN_TOP);
  sizer->Add(test_row, 0, wxALL | wxEXPAND, FromDIP(row_border));

  // Cancel and Save in the order of every dialog, Reset apart at the left.
  auto* buttons = new wxStdDialogButtonSizer;
  buttons->AddButton(new wxButton(this, wxID_OK, "&Save"));
  buttons->AddButton(new wxButton(this, wxID_CANCEL, "&Cancel"));
  buttons->Realize();
  buttons->Insert(0, new wxButton(this, reset_button, "&Reset"));
  sizer->Add(buttons, 0, wxALL | wxEXPAND, FromDIP(row_border));
  // The texts wrap at the width the fields give the dialog.
  const int width = grid->CalcMin().x;
  intro->Wrap(width);
  hint->Wrap(width - test_->GetBestSize().x - FromDIP(button_gap));
  SetSizerAndFit(within_window_edge(this, sizer));

  for (wxTextCtrl* field : {sender_name_, sender_, send_to_, host_, user_, password_, retries_,
                            timeout_}) {
    const int id = field->GetId();
    field->Bind(wxEVT_TEXT, [this, id](wxCommandEvent&) { on_text_changed(id); });
    field->Bind(wxEVT_KILL_FOCUS, [this, id](wxFocusEvent& e) {
      e.Skip();
      check_field_later(id);
    });
  }
  auth_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    apply_auth();
    recount();
  });
  test_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_test(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_save(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_reset(); }, reset_button);

  fill(load_email_form(record));
  test_->Enable(!record.SMTP_Host.empty());
  ready_ = true;
  centre_within_frame(*this);
}

email_dialog::~email_dialog() {
  if (test_mail_) {
    {
      std::lock_guard hold(test_mail_->mutex);
      test_mail_->dialog = nullptr;
    }
    // The thread ends by itself at curl's next progress call.
    test_mail_->cancel.raise();
    // An answer queued already goes with this window: end its busy cursor here.
    if (testing_) wxEndBusyCursor();
  }
  // The fields lose the focus as they go: let that reach this dialog while it is whole.
  DestroyChildren();
}

void email_dialog::fill(const email_form& f) {
  const bool was_ready = ready_;
  ready_ = false;
  sender_name_->ChangeValue(wx_text(f.sender_name));
  sender_->ChangeValue(wx_text(f.sender));
  send_to_->ChangeValue(wx_text(f.send_to));
  send_cc_->ChangeValue(wx_text(f.send_cc));
  host_->ChangeValue(wx_text(f.host));
  auth_->SetValue(f.auth);
  user_->ChangeValue(wx_text(f.user));
  password_->ChangeValue(wx_text(f.password));
  retries_->ChangeValue(wx_text(f.retries));
  timeout_->ChangeValue(wx_text(f.timeout));
  static_cast<wxSpinButton*>(FindWindow(1633))->SetValue(std::atoi(f.retries.c_str()));
  static_cast<wxSpinButton*>(FindWindow(1054))->SetValue(std::atoi(f.timeout.c_str()));
  apply_auth();
  status_->SetLabel("");
  ready_ = was_ready;
}

email_form email_dialog::form() const {
  email_form f;
  f.sender_name = utf8(sender_name_->GetValue());
  f.sender = utf8(sender_->GetValue());
  f.send_to = utf8(send_to_->GetValue());
  f.send_cc = utf8(send_cc_->GetValue());
  f.host = utf8(host_->GetValue());
  f.auth = auth_->GetValue();
  f.user = utf8(user_->GetValue());
  f.password = utf8(password_->GetValue());
  f.retries = utf8(retries_->GetValue());
  f.timeout = utf8(timeout_->GetValue());
  return f;
}

void email_dialog::apply_auth() {
  const bool on = auth_->GetValue();
  for (int id : {1604, 1605, int(field_user), int(field_password)}) FindWindow(id)->Enable(on);
}

void email_dialog::recount() {
  if (!ready_) return;
  const email_form f = form();
  last_valid_ = count_valid_fields(f);
  test_->Enable(!testing_ && last_valid_ == required_field_count(f));
}

void email_dialog::check_field_later(int field) {
  // A box cannot be shown while the focus is moving: check once the move is done.
  CallAfter([this, field] {
    if (!ready_) return;
    int message = 0;
    if (!check_email_field(form(), field, &message) && message) {
      show_message(this, message, wxOK | wxICON_WARNING);
      FindWindow(field)->SetFocus();
    }
    recount();
  });
}

void email_dialog::on_text_changed(int field) {
  if (!ready_) return;
  const email_form f = form();
  wxString text = static_cast<wxTextCtrl*>(FindWindow(field))->GetValue();
  text.Trim(true);
  // One field short of complete: typing the last one enables Test without leaving it.
  if (last_valid_ == required_field_count(f) - 1 || text.empty() ||
      count_valid_fields(f) != last_valid_)
    recount();
}

void email_dialog::on_test() {
  if (testing_) return;
  testing_ = true;
  test_->Disable();
  wxBeginBusyCursor();
  test_mail_ = std::make_shared<mail_test>();
  test_mail_->dialog = this;
  detached_work::start([test = test_mail_, f = form()] {
    const int result = send_test_mail(f, &test->cancel);
    std::lock_guard hold(test->mutex);
    if (test->dialog == nullptr) return;
    test->dialog->CallAfter([dialog = test->dialog, result] { dialog->on_test_answer(result); });
  });
}

void email_dialog::on_test_answer(int result) {
  wxEndBusyCursor();
  testing_ = false;
  const std::string text = message_text(result);
  status_->SetLabel(wx_text(text));
  Layout();
  recount();
  show_message(this, text, wxOK | (result == 413 ? wxICON_INFORMATION : wxICON_WARNING));
}

void email_dialog::on_save() {
  const save_result r = save_email_form(form(), record_);
  if (!r.saved()) {
    show_message(this, r.message, wxOK | wxICON_WARNING);
    if (r.focus) FindWindow(r.focus)->SetFocus();
    return;
  }
  EndModal(wxID_OK);
}

void email_dialog::on_reset() {
  email_form f = reset_email_form();
  fill(f);
  test_->Disable();
}

}  // namespace qr::desktop::options
