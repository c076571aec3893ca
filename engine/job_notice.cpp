#include "engine/job_notice.h"

#include "engine/log_printer.h"
#include "engine/mail_sender.h"

namespace qr::engine {

namespace {
constexpr int notify_any_message = 0;
constexpr int notify_warnings = 1;
constexpr int notify_errors = 2;
constexpr int notify_always = 3;
}  // namespace

bool notice_due(int log_notify_opt, int infos, int warnings, int errors) {
  switch (log_notify_opt) {
    case notify_any_message: return infos + warnings + errors > 0;
    case notify_warnings: return warnings + errors > 0;
    case notify_errors: return errors > 0;
    case notify_always: return true;
    default: return false;
  }
}

notice_outcome notify(const job_notice& notice) {
  notice_outcome outcome;
  if (notice.log_write_opt == 0) return outcome;
  if (!notice_due(notice.log_notify_opt, notice.infos, notice.warnings, notice.errors))
    return outcome;
  if (notice.mail.send_mail) {
    outcome.mailed = true;
    outcome.mail_result = send_job_log(notice.mail, notice.log_path);
  }
  if (notice.print_log != 0) {
    outcome.printed = true;
    outcome.print_result =
        print_job_log(notice.log_path, notice.user ? &*notice.user : nullptr);
  }
  return outcome;
}

}  // namespace qr::engine
