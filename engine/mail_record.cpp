/*
 * Fills the fixed-width client record from the script's mail settings, field by field.
 */
#include "engine/mail_record.h"

#include <cstdio>
#include <cstring>

namespace qr::engine {
namespace {

template <size_t N>
void put(char (&field)[N], const std::string& text) {
  // N is the array's own size, so longer text is cut and still ends in a null; the "%s" keeps
  // percent signs in a setting literal.
  std::snprintf(field, N, "%s", text.c_str());
}

}  // namespace

void publish_mail_settings(const mail_settings& mail, _QR_EMAIL_INFO& record) {
  put(record.strUserName, mail.user_name);
  // Clears the full width, so nothing of an earlier value remains.
  std::memset(record.strPasswd, 0, sizeof record.strPasswd);
  put(record.strSender, mail.sender);
  put(record.strSenderAddr, mail.sender_addr);
  put(record.strRecipAddr, mail.recipient);
  put(record.strRecipCC, mail.copy);
  put(record.strServer, mail.server);
  put(record.strSubject, mail.subject);
  record.iAuthState = mail.auth_state;
  record.iRetry = mail.retry;
  record.iTimeInt = mail.time_int;
  record.bSendMail = mail.send_mail ? 1 : 0;
}

}  // namespace qr::engine
