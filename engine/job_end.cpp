/*
 * Carries a job's end to those who watch it, through the shared job state, a process-wide flag and
 * named events. Admission lowers the flag and resets the engine's event; write_outcome or
 * write_not_run then fills in the status and raises the flag; signal_job_end comes last, clearing
 * the job's flags before it sets the events.
 */
#include "engine/job_end.h"

#include <atomic>
#include <cstdio>

#include "engine/current_job.h"
#include "engine/engine_codes.h"
#include "engine/job_state.h"
#include "platform/sync/event.h"

namespace qr::engine {
namespace {

// Opens the event without creating it, so when nobody has made it nothing happens.
void set_named_event(const char* name) {
  sync::event ev;
  if (ev.open(name) == sync::status::ok) ev.set();
}

template <size_t N>
void put_status(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

// The engine's own job-end event, held for the life of the process so it stays in existence.
sync::event& job_ended_event() {
  // Held by a pointer that is not deleted, so static destruction at exit does not close the event.
  static sync::event* const ev = [] {
    auto* e = new sync::event;
    // Clients watch it; only the engine sets and resets it.
    e->create(job_ended_event_name, sync::reset_mode::manual, false, sync::group_access::read);
    return e;
  }();
  return *ev;
}

std::atomic<bool>& outcome_flag() {
  static std::atomic<bool> written{false};
  return written;
}

}  // namespace

void announce_job_start() {
  outcome_flag().store(false);
  job_ended_event().reset();
}

bool outcome_written() { return outcome_flag().load(); }

void write_outcome(bool failed) {
  job_state& s = shared_job_state();
  int outcome = outcome_completed;
  const char* text = "Completed";
  // A stop is tested before a failure, so a job that was stopped and also failed ends as aborted;
  // job_row_status ranks the two the other way round.
  if (stop_requested()) {
    outcome = outcome_aborted;
    text = "Aborted";
  } else if (failed) {
    outcome = outcome_with_errors;
    text = "Completed with errors";
  } else if (atomic_flag_of(s.iSysState).load() > system_state_backed_up) {
    // The text stays "Completed"; only the number tells of the restart.
    outcome = outcome_restart_needed;
  }
  put_status(s.jobstat.status, text);
  s.jobstat.jobComplete = outcome;
  // Raised last, so whoever sees it true finds text and outcome already stored.
  outcome_flag().store(true);
}

void write_not_run(const char* status_text) {
  job_state& s = shared_job_state();
  put_status(s.jobstat.status, status_text);
  s.jobstat.jobComplete = outcome_with_errors;
  outcome_flag().store(true);
}

void signal_job_end() {
  job_state& s = shared_job_state();
  {
    // Under the mutex, another holder cannot see just some of these three cleared.
    std::lock_guard lock(stop_flags_mutex());
    atomic_flag_of(s.JobInProgress).store(0);
    atomic_flag_of(s.StopImmed).store(0);
    atomic_flag_of(s.StopAfterFile).store(0);
  }
  atomic_flag_of(s.PauseRequested).store(0);
  atomic_flag_of(s.JobsEnded).fetch_add(1);
  publish_job_state();
  // Set after the flags and the count, so a woken waiter finds JobInProgress already 0.
  job_ended_event().set();
  set_named_event(job_complete_event_name);
  if (the_job().activity.compare(unistr("schedule"), true) == 0)
    set_named_event(schedule_complete_event_name);
}

}  // namespace qr::engine
