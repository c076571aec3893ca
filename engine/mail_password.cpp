/*
 * Stores one text as a secret value under the mail key of the local-machine hive and reads it
 * back, converting to UTF-16 and back on the way.
 */
#include "engine/mail_password.h"

#include "engine/engine_settings.h"
#include "foundation/unistr.h"
#include "platform/registry/reg_key.h"

namespace qr::engine {

bool keep_mail_password(const std::string& password) {
  reg::key key;
  if (reg::key::create(reg::hive::local_machine, mail_key, key) != reg::ok) return false;
  const unistr text(password.c_str());
  return key.set_secret_value(mail_password_value, reg::value::text(text.view())) ==
         reg::ok;
}

std::string kept_mail_password() {
  reg::key key;
  if (reg::key::open(reg::hive::local_machine, mail_key, key) != reg::ok) return {};
  std::u16string text;
  // A missing value and a failed read both come back as empty.
  if (key.query_text(mail_password_value, text) != reg::ok) return {};
  return unistr(std::u16string_view(text)).str();
}

}  // namespace qr::engine
