#pragma once
// After a job: mailing and printing its log as the job script asked. The job thread takes a
// copy of everything this needs before the next job may start, so a new job's settings never
// mix with the last one's.

#include <optional>
#include <string>

#include "engine/script/job_script.h"
#include "platform/security/identity.h"

namespace qr::engine {

struct job_notice {
  int log_write_opt = 0;   // 0: the log is not kept and nobody is told
  int log_notify_opt = 0;  // 0 any message, 1 warnings or errors, 2 errors, 3 always
  int print_log = 0;
  int infos = 0;
  int warnings = 0;
  int errors = 0;
  mail_settings mail;       // the job's own copy, password included
  std::string log_path;     // host path of the job log
  std::optional<sec::identity> user;  // the job's user; prints run as that user
};

// Whether the log's counts call for a notice under `log_notify_opt`.
bool notice_due(int log_notify_opt, int infos, int warnings, int errors);

// What notify did: for tests and callers that care.
struct notice_outcome {
  bool mailed = false;   // a mail was attempted
  int mail_result = 0;   // send_job_log's result when mailed
  bool printed = false;  // the print command was started
  int print_result = 0;
};

// Mails the log when the job's send flag is set, prints it when print_log is set, each only
// when log_write_opt is non-zero and a notice is due.
notice_outcome notify(const job_notice& notice);

}  // namespace qr::engine
