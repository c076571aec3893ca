// The mail settings of a job script's `mailinfo` element.

#include <string>

#include "engine/script/script_sections.h"
#include "engine/script/script_values.h"
#include "foundation/job_log.h"

namespace qr::engine {

namespace {

// The value cut to what a field of `width` bytes holds with its terminator, never inside a
// UTF-8 character; a cut value is reported, since a cut address or password would fail
// silently when the mail goes out.
std::string fitted(std::string value, size_t width, const char* attribute) {
  if (value.size() < width) return value;
  size_t end = width - 1;
  while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
  value.resize(end);
  log_level_format1(log_level_warning, "Mail setting too long, cut: %s\n", unistr(attribute));
  return value;
}

std::string mail_text(xml_node& mailinfo, const char* attribute, size_t width) {
  return fitted(attribute_bytes(mailinfo, attribute), width, attribute);
}

}  // namespace

// An enabled `mailinfo` gives the whole mail settings: an empty or missing attribute empties
// its field, so that no recipient or server of an earlier job lingers.
void read_mail_info(xml_node* mailinfo, int log_write_opt, mail_settings& mail) {
  if (!mailinfo || attribute_bytes(*mailinfo, "email") != "Y" || log_write_opt == 0) {
    mail.send_mail = false;
    return;
  }
  mail.send_mail = true;
  mail.sender = mail_text(*mailinfo, "send_name", mail_sender_width);
  mail.sender_addr = mail_text(*mailinfo, "from", mail_sender_addr_width);
  mail.subject = mail_text(*mailinfo, "send_subject", mail_subject_width);
  mail.recipient = mail_text(*mailinfo, "to", mail_recipient_width);
  mail.copy = mail_text(*mailinfo, "cc", mail_copy_width);
  mail.server = mail_text(*mailinfo, "smtp_host", mail_server_width);
  mail.auth_state = decimal_int(attribute_bytes(*mailinfo, "smtp_auth"));
  if (mail.auth_state != 0) {
    mail.password = mail_text(*mailinfo, "passwd", mail_password_width);
    mail.user_name = mail_text(*mailinfo, "usernm", mail_user_name_width);
  }
  mail.retry = decimal_int(attribute_bytes(*mailinfo, "retries"));
  mail.time_int = decimal_int(attribute_bytes(*mailinfo, "time_int"));
}

}  // namespace qr::engine
