#include "engine/job_end.h"

#include <cstdio>

#include "engine/current_job.h"
#include "engine/engine_codes.h"
#include "engine/job_state.h"
#include "platform/sync/event.h"

namespace qr::engine {
namespace {

void set_named_event(const char* name) {
  sync::event ev;
  if (ev.open(name) == sync::status::ok) ev.set();
}

template <size_t N>
void put_status(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

}  // namespace

void write_outcome(bool failed) {
  job_state& s = shared_job_state();
  int outcome = outcome_completed;
  const char* text = "Completed";
  if (stop_requested()) {
    outcome = outcome_aborted;
    text = "Aborted";
  } else if (failed) {
    outcome = outcome_with_errors;
    text = "Completed with errors";
  } else if (atomic_flag_of(s.iSysState).load() > system_state_backed_up) {
    outcome = outcome_restart_needed;
  }
  put_status(s.jobstat.status, text);
  s.jobstat.jobComplete = outcome;
}

void signal_job_end() {
  job_state& s = shared_job_state();
  atomic_flag_of(s.JobInProgress).store(0);
  atomic_flag_of(s.StopImmed).store(0);
  atomic_flag_of(s.StopAfterFile).store(0);
  atomic_flag_of(s.PauseRequested).store(0);
  set_named_event(job_complete_event_name);
  if (the_job().activity.compare(unistr("schedule"), true) == 0)
    set_named_event(schedule_complete_event_name);
}

}  // namespace qr::engine
