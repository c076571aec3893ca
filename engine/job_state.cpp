#include "engine/job_state.h"

#include <memory>

#include "platform/sync/file_mapping.h"

namespace qr::engine {

namespace {

// The view others may read: made with the process's first look at the state.
job_state* published_view() {
  static job_state* const view = [] {
    static sync::file_mapping mapping;
    // Others may watch the job, never steer it: what they ask for goes through the service.
    if (sync::succeeded(
            mapping.create(job_state_mapping_name, sizeof(job_state), sync::group_access::read)) &&
        mapping.size() >= sizeof(job_state))
      return static_cast<job_state*>(mapping.data());
    return static_cast<job_state*>(nullptr);
  }();
  return view;
}

std::mutex& publish_mutex() {
  static std::mutex lock;
  return lock;
}

}  // namespace

job_state& shared_job_state() {
  static job_state state{};
  static const bool viewed = (published_view(), true);
  (void)viewed;
  return state;
}

void publish_job_state() {
  job_state& s = shared_job_state();
  job_state* view = published_view();
  if (!view) return;
  const std::lock_guard one_at_a_time(publish_mutex());
  // Word by word, as readers read them; the job's own records stay the process's.
  const auto word = [](auto& w) { return atomic_flag_of(w).load(); };
  const auto put = [](auto& to, auto value) { atomic_flag_of(to).store(value); };
  put(view->gInitialized, word(s.gInitialized));
  put(view->hJobThread, word(s.hJobThread));
  put(view->jobThreadID, word(s.jobThreadID));
  put(view->StopImmed, word(s.StopImmed));
  put(view->StopAfterFile, word(s.StopAfterFile));
  put(view->JobInProgress, word(s.JobInProgress));
  put(view->JobAdmitted, word(s.JobAdmitted));
  put(view->PauseRequested, word(s.PauseRequested));
  put(view->iSysState, word(s.iSysState));
  view->devlist = s.devlist;
  view->plugins = s.plugins;
  put(view->JobsEnded, word(s.JobsEnded));
}

bool engine_initialised() { return atomic_flag_of(shared_job_state().gInitialized).load() != 0; }

std::mutex& stop_flags_mutex() {
  static std::mutex lock;
  return lock;
}

bool stop_requested() {
  job_state& s = shared_job_state();
  return atomic_flag_of(s.StopImmed).load() != 0 || atomic_flag_of(s.StopAfterFile).load() != 0;
}

}  // namespace qr::engine
