#pragma once
// What Stop Service does for the service's state: nothing when there is nothing to stop,
// nothing but a look again when the state cannot be read, and a question before ending a
// running job.

#include "control/service_control.h"

namespace qr::monitor {

enum class stop_plan {
  nothing_to_stop,  // the service is down: the menu offers Start Service
  state_unknown,    // keep everything as it is
  ask_first,        // a job runs: stop only after the user says Yes
  stop_now,
};

stop_plan plan_stop(control::service_state state, bool job_in_progress);

}  // namespace qr::monitor
