#pragma once
// What a disc job asks of the disc device: the job script's drive path and burn settings,
// handed to the device with the job, and the flag a stop request sets while a burn runs.

#include "devices/device_job.h"
#include "engine/script/job_params.h"

namespace qr::engine {

// Fills the disc side of the device's job from the job parameters. The device keeps a pointer
// to `params.burn_cancel`: the parameters outlive the device.
void fill_disc_settings(dev::device_job& job, const job_params& params);

}  // namespace qr::engine
