#pragma once
// The e-mail settings dialog: its fields as typed, their checks, and Save.
//
// Save checks every field before it changes anything, so a refused Save leaves the record,
// and the credentials stored in it, as they were. The password goes to the record only; the
// options store keeps it as a secret value (options_registry.h), the job's option file
// digit-coded (job_options_ini.h).

#include <string>

#include "desktop/app/options_record.h"
#include "engine/mail_sender.h"

namespace qr::desktop::options {

// The dialog's fields by control id.
enum email_field : int {
  field_sender_name = 1524,
  field_sender = 1474,
  field_send_to = 1471,
  field_send_cc = 1472,
  field_host = 1346,
  field_user = 1606,
  field_password = 1607,
  field_retries = 1632,
  field_timeout = 1053,
};

struct email_form {
  std::string sender_name;
  std::string sender;
  std::string send_to;
  std::string send_cc;
  std::string host;
  bool auth = false;
  std::string user;
  std::string password;
  std::string retries = "1";
  std::string timeout = "5";
};

inline constexpr int max_mail_retries = 5;
inline constexpr int max_mail_timeout = 30;

// The dialog's fields for the record.
email_form load_email_form(const OptionsRecord& record);
// Reset: every text empty, no authentication, one retry, a five-second timeout.
email_form reset_email_form();

// The check of one field: true when it passes. Retries (0 to 5) and Timeout (1 to 30) give
// their message (428, 429) in `message`; the required texts fail silently; other fields pass.
bool check_email_field(const email_form& form, int field, int* message = nullptr);

// How many of the required fields (6, or 8 with authentication) pass, and whether all do:
// the Test button is enabled only then.
int count_valid_fields(const email_form& form);
int required_field_count(const email_form& form);
bool email_form_complete(const email_form& form);

struct save_result {
  int message = 0;   // 0: saved; 471, 428 or 429: refused and nothing stored
  int focus = 0;     // the field to put the focus in, 0 for none
  bool saved() const { return message == 0; }
};

// Save: refuses a partly filled form (471), a bad Retries or Timeout, or authentication
// without user name and password (471), changing nothing; else stores every field and sets
// the record's mark of complete mail settings.
save_result save_email_form(const email_form& form, OptionsRecord& record);

// The test mail: sent with the typed settings through the engine's mail sender, nothing
// attached. 413 when the server took it, 412 when not (or when `cancel` was raised). Blocks
// for as long as the server takes, or until `cancel` is raised: call it away from the
// user-interface thread.
int send_test_mail(const email_form& form, const engine::mail_cancel* cancel = nullptr);

}  // namespace qr::desktop::options
