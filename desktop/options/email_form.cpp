/*
 * Moves mail settings between the record and a form of typed texts, and judges the form on the
 * way. check_email_field is the single check of a field; the count behind form completeness and
 * the save both build on it. Saving runs its checks first and writes the record only after the
 * last one has passed. The test mail is built straight from the form, without those checks and
 * without touching the record.
 */
#include "desktop/options/email_form.h"

#include <span>

#include "desktop/options/decimal_text.h"
#include "engine/mail_sender.h"

namespace qr::desktop::options {
namespace {

constexpr char program_name[] = "Quorkeeper";

// Text that is no plain number fails whatever the limits are.
bool in_range(const std::string& text, int low, int high) {
  int v = 0;
  return decimal_text(text, v) && v >= low && v <= high;
}

int number_or(const std::string& text, int fallback) {
  int v = 0;
  return decimal_text(text, v) ? v : fallback;
}

// The required texts in the order they are checked; the last two only with authentication.
std::span<const int> required_fields(bool auth) {
  // Static because the returned span only points at the array, which must outlive the call.
  static constexpr int fields[] = {field_sender_name, field_sender, field_send_to,
                                   field_host,        field_user,   field_password};
  // The two credentials have to stay last: without authentication the span simply stops after the
  // first four.
  return std::span<const int>(fields, auth ? 6 : 4);
}

// Gives null for Retries, Timeout and unknown ids. The pointer refers into the form and is valid
// only as long as the form is.
const std::string* text_of(const email_form& form, int field) {
  switch (field) {
    case field_sender_name: return &form.sender_name;
    case field_sender: return &form.sender;
    case field_send_to: return &form.send_to;
    case field_send_cc: return &form.send_cc;
    case field_host: return &form.host;
    case field_user: return &form.user;
    case field_password: return &form.password;
    default: return nullptr;
  }
}

}  // namespace

email_form load_email_form(const OptionsRecord& r) {
  email_form f;
  f.sender_name = r.Email_Sender_Name;
  f.sender = r.Email_Sender;
  f.send_to = r.Email_Send_To;
  f.send_cc = r.Email_Send_CC;
  f.host = r.SMTP_Host;
  f.auth = r.SMTP_Auth != 0;
  f.user = r.Email_User_Nm;
  f.password = r.Email_Passwd;
  // Numbers are shown as stored, without a range check; a record value out of range is refused at
  // the next save.
  f.retries = std::to_string(r.Retries);
  f.timeout = std::to_string(r.Timeout_Interval);
  return f;
}

email_form reset_email_form() { return email_form{}; }

bool check_email_field(const email_form& form, int field, int* message) {
  // 0 is a pass, a positive value is a message number and -1 a failure without a message. The
  // caller's message is written in every case, so a pass or a silent failure sets it to 0.
  int failed = 0;
  if (field == field_retries) {
    if (!in_range(form.retries, 0, max_mail_retries)) failed = 428;
  } else if (field == field_timeout) {
    if (!in_range(form.timeout, 1, max_mail_timeout)) failed = 429;
  } else if (field != field_send_cc) {
    // An unknown field has no text and therefore passes.
    if (const std::string* text = text_of(form, field); text && text->empty()) failed = -1;
  }
  if (message) *message = failed > 0 ? failed : 0;
  return failed == 0;
}

// The texts of required_fields plus Retries and Timeout: 4 + 2 or 6 + 2. It must change together
// with that list, or a form could never count as complete.
int required_field_count(const email_form& form) { return form.auth ? 8 : 6; }

int count_valid_fields(const email_form& form) {
  int valid = 0;
  for (int field : required_fields(form.auth)) valid += check_email_field(form, field);
  valid += check_email_field(form, field_retries);
  valid += check_email_field(form, field_timeout);
  return valid;
}

bool email_form_complete(const email_form& form) {
  return count_valid_fields(form) == required_field_count(form);
}

save_result save_email_form(const email_form& form, OptionsRecord& record) {
  int failed = 0, first_failed = 0;
  // Only the four basic texts are counted here; the credentials have their own check below.
  for (int field : required_fields(false)) {
    if (check_email_field(form, field)) continue;
    ++failed;
    if (!first_failed) first_failed = field;
  }
  // All four empty is accepted, which lets the user clear the mail settings; one to three empty is
  // a partly filled form. With only the sender name and host given, two fail and the focus goes to
  // field_sender.
  if (failed > 0 && failed < 4) return {471, first_failed};
  for (int field : {int(field_retries), int(field_timeout)}) {
    int message = 0;
    if (!check_email_field(form, field, &message)) return {message, field};
  }
  if (form.auth && (form.user.empty() || form.password.empty()))
    return {471, form.user.empty() ? int(field_user) : int(field_password)};

  record.SMTP_Auth = form.auth;
  // Saving without authentication also erases credentials stored earlier.
  record.Email_User_Nm = form.auth ? form.user : std::string();
  record.Email_Passwd = form.auth ? form.password : std::string();
  record.Retries = number_or(form.retries, record.Retries);
  record.Timeout_Interval = number_or(form.timeout, record.Timeout_Interval);
  record.Email_Send_To = form.send_to;
  record.Email_Send_CC = form.send_cc;
  record.Email_Sender = form.sender;
  record.Email_Sender_Name = form.sender_name;
  record.SMTP_Host = form.host;
  // Has to follow the assignments above, since it judges the record as just filled.
  record.EmailComplete = CheckEmailSettings(record);
  return {};
}

int send_test_mail(const email_form& form, const engine::mail_cancel* cancel) {
  engine::mail_settings mail;
  mail.sender = form.sender_name;
  mail.sender_addr = form.sender;
  mail.recipient = form.send_to;
  mail.copy = form.send_cc;
  mail.auth_state = form.auth;
  if (form.auth) {
    mail.user_name = form.user;
    mail.password = form.password;
  }
  mail.server = form.host;
  // Unreadable numbers are sent as 0, whereas save_email_form refuses them.
  mail.retry = number_or(form.retries, 0);
  mail.time_int = number_or(form.timeout, 0);
  mail.subject = std::string("Test email from ") + program_name;  // 531
  const std::string body = std::string("This is a test email message from ") + program_name;  // 530
  return engine::send_mail(mail, body + "\r\n", {}, cancel) == engine::mail_sent ? 413 : 412;
}

}  // namespace qr::desktop::options
