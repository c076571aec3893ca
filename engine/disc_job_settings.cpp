#include "engine/disc_job_settings.h"

#include "engine/job_state.h"

namespace qr::engine {

void fill_disc_settings(dev::device_job& job, const job_params& params) {
  job.disc_burn = params.disc_burn != 0;
  dev::disc_settings& d = job.disc;
  d.drive_path = params.disc_path.str();
  // The script's switches are on only when they are 1.
  d.burnproof = params.burnproof == 1;
  d.speed = params.speed > 0 ? static_cast<unsigned long>(params.speed) : 0;
  d.test = params.test_write == 1;
  d.erase = params.erase;
  d.close_disc = params.close_disc == 1;
  d.cancel = &params.burn_cancel;
  job.stopped = [] { return stop_requested(); };
  // A disc read to its end comes out when the script's eject setting begins with 'Y'.
  job.eject = !params.eject.empty() && params.eject.str()[0] == 'Y';
}

}  // namespace qr::engine
