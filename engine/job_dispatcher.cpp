#include "engine/job_dispatcher.h"

#include <cstring>
#include <ctime>

#include "engine/current_job.h"
#include "engine/job_control.h"
#include "engine/job_end.h"
#include "engine/job_state.h"
#include "engine/mail_record.h"
#include "engine/qrkernel.h"
#include "foundation/job_log.h"

namespace qr::engine {
namespace {

// The operations a job script may name; any other runs nothing.
bool is_known_operation(const unistr& operation) {
  for (const char* known : {"backup", "verify", "backupverify", "restore", "rebuild"})
    if (operation.str() == known) return true;
  return false;
}

int read_job_script(current_job& job) {
  job_script_request request;
  request.activity = job.activity;
  request.xmlfile = job.script_path;
  request.scriptpath = shared_job_state().CurJobInfo.scriptpath;
  request.job_key = job.job_key;
  request.rundir = rundir;
  unbound_job_services services;
  job_script_result result;
  job.params.time = 0;
  const int parsed = parse_job_script(request, services, job.params, job.mail, result);
  publish_mail_settings(job.mail, shared_job_state().email);
  return parsed;
}

}  // namespace

void run_dispatcher() {
  current_job& job = the_job();
  reset_job_parameters(job.params);
  if (read_job_script(job) != job_script_ok) {
    // The reader has logged why; the job ends without an outcome.
    signal_job_end();
    return;
  }
  job_state& s = shared_job_state();
  std::memset(&s.jobstat, 0, sizeof s.jobstat);
  s.jobstat.starttime = static_cast<int32_t>(std::time(nullptr));

  honour_pause();
  bool failed = false;
  if (!stop_requested() && is_known_operation(job.params.operation_text)) {
    log_level_format1(log_level_error,
                      "The %s operation is not available in this engine; nothing was done.\n",
                      job.params.operation_text);
    failed = true;
  }
  write_outcome(failed);
  signal_job_end();
}

}  // namespace qr::engine
