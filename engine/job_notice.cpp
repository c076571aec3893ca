#include "engine/job_notice.h"

#include <fcntl.h>
#include <unistd.h>

#include "engine/log_printer.h"
#include "engine/mail_sender.h"
#include "platform/fs/guarded_open.h"

namespace qr::engine {

namespace {
constexpr int notify_any_message = 0;
constexpr int notify_warnings = 1;
constexpr int notify_errors = 2;
constexpr int notify_always = 3;
// The mail goes out from the service, after the job gave back its user's identity, and the
// log is the job's user's, in a folder every member may write: what is attached is opened
// once, with no link at any step and never blocking, and must be a regular file of one name
// that is the job's user's own, so no one can have another user's file mailed in its place.
int mail_log(const job_notice& notice) {
  const uid_t owner = notice.user ? uid_t(notice.user->uid) : ::geteuid();
  fs::guard_result why;
  const int fd = fs::guarded_open(notice.log_path, O_RDONLY,
                                  fs::entry_rule{fs::entry_kind::file, owner, false, true}, why);
  if (fd < 0) return mail_failed;
  const size_t slash = notice.log_path.find_last_of('/');
  const int result = send_job_log(
      notice.mail, mail_attachment{fd, notice.log_path.substr(slash == std::string::npos ? 0 : slash + 1)});
  ::close(fd);
  return result;
}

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
    outcome.mail_result = mail_log(notice);
  }
  if (notice.print_log != 0) {
    outcome.printed = true;
    outcome.print_result =
        print_job_log(notice.log_path, notice.user ? &*notice.user : nullptr);
  }
  return outcome;
}

}  // namespace qr::engine
