#pragma once
// The mail settings as clients read them (QrGetEmailInfo): everything the script gave but the
// password, which stays with the job thread and the registry's secrets.

#include "engine/script/job_script.h"
#include "control/control_records.h"

namespace qr::engine {

// Copies the settings into the record's fields, cut to their widths; the password field is
// emptied, the attachment and the body stay as they are.
void publish_mail_settings(const mail_settings& mail, _QR_EMAIL_INFO& record);

}  // namespace qr::engine
