// Stop and pause requests, and the pause the job's loops honour.

#include <chrono>
#include <thread>

#include "disc/zovev.h"
#include "engine/current_job.h"
#include "engine/engine_codes.h"
#include "engine/job_control.h"
#include "engine/job_state.h"
#include "engine/qrkernel.h"
#include "platform/sync/event.h"

namespace qr::engine {
namespace {

// A disc write of the disc library waits on its event; setting it ends the wait so that the
// job can see the stop.
void cancel_waiting_disc_write() {
  sync::event write_done;
  // The disc library names its events per process; the stop comes to this process's job.
  if (write_done.open(disc::ZOvEv::EventName(disc_write_event_name)) != sync::status::ok) return;
  the_job().params.burn_cancel.store(true);
  write_done.set();
}

}  // namespace

void honour_pause() {
  job_state& s = shared_job_state();
  while (atomic_flag_of(s.PauseRequested).load() != 0 && !stop_requested())
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace qr::engine

using namespace qr::engine;

extern "C" QR_KERNEL_API int QrJobStop(int mode) {
  job_state& s = shared_job_state();
  if (!engine_initialised()) return engine_not_initialised;
  switch (mode) {
    case stop_now:
    case stop_after_file: {
      // Sent while no job runs (a progress window left open, a late click), the stop would
      // end the next job before it began: it is dropped.
      std::lock_guard lock(stop_flags_mutex());
      if (atomic_flag_of(s.JobInProgress).load() == 0) break;
      atomic_flag_of(mode == stop_now ? s.StopImmed : s.StopAfterFile).store(1);
      cancel_waiting_disc_write();
      break;
    }
    case stop_pause:
      if (atomic_flag_of(s.hJobThread).load() != 0) atomic_flag_of(s.PauseRequested).store(1);
      break;
    case stop_resume:
      atomic_flag_of(s.PauseRequested).store(0);
      break;
    default:
      break;
  }
  return engine_ok;
}
