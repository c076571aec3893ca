/*
 * Judges from a record alone whether its mail settings are complete.
 */
#include "desktop/app/options_record.h"

namespace qr::desktop {

bool CheckEmailSettings(const OptionsRecord& o) {
  if (o.Retries > 5 || o.Timeout_Interval < 1 || o.Timeout_Interval > 30) return false;
  if (o.Email_Send_To.empty() || o.Email_Sender.empty() || o.Email_Sender_Name.empty() ||
      o.SMTP_Host.empty())
    return false;
  // Without authentication the user name and password may stay empty.
  return o.SMTP_Auth == 0 || (!o.Email_User_Nm.empty() && !o.Email_Passwd.empty());
}

}  // namespace qr::desktop
