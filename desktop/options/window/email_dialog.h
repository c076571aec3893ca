#pragma once
// "Configure E-mail Settings": the SMTP settings of the record the job-settings flag chooses,
// with a test mail. The record changes only on Save, and only when every check passes.

#include <atomic>
#include <memory>

#include <wx/dialog.h>

#include "desktop/options/email_form.h"

class wxButton;
class wxCheckBox;
class wxStaticText;

namespace qr::desktop {
class CFlashStatic;
}
class wxTextCtrl;

namespace qr::desktop::options {

class email_dialog : public wxDialog {
 public:
  email_dialog(wxWindow* parent, OptionsRecord& record);
  ~email_dialog() override;

  // The fields as typed.
  email_form form() const;
  // Whether a test mail is on its way (the Test button is disabled meanwhile).
  bool testing() const { return testing_; }

 private:
  void fill(const email_form& form);
  void apply_auth();
  void recount();
  void check_field_later(int field);
  void on_text_changed(int field);
  void on_test();
  void on_test_answer(int result);
  void on_save();
  void on_reset();

  OptionsRecord& record_;
  wxTextCtrl *sender_name_, *sender_, *send_to_, *send_cc_, *host_, *user_, *password_,
      *retries_, *timeout_;
  wxCheckBox* auth_;
  CFlashStatic* status_;
  wxButton* test_;
  bool ready_ = false;
  int last_valid_ = 0;
  std::atomic<bool> testing_{false};
  // The test mail on its way, shared with the thread that sends it: the dialog does not wait
  // for a server that takes long (up to the timeout and retries) to end or close.
  struct mail_test;
  std::shared_ptr<mail_test> test_mail_;
};

}  // namespace qr::desktop::options
