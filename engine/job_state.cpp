#include "engine/job_state.h"

#include <memory>

#include "platform/sync/file_mapping.h"

namespace qr::engine {

job_state& shared_job_state() {
  static job_state* const state = [] {
    static sync::file_mapping mapping;
    // Others may watch the job, never steer it: what they ask for goes through the service.
    if (sync::succeeded(
            mapping.create(job_state_mapping_name, sizeof(job_state), sync::group_access::read)) &&
        mapping.size() >= sizeof(job_state))
      return static_cast<job_state*>(mapping.data());
    static job_state private_copy{};
    return &private_copy;
  }();
  return *state;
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
