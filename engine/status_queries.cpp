// The records a client reads and writes: whole copies in both directions.

#include <cstring>

#include "engine/device_list.h"
#include "engine/engine_codes.h"
#include "engine/job_state.h"
#include "engine/qrkernel.h"

using namespace qr::engine;

extern "C" {

QR_KERNEL_API int QrJobGetStatus(_QR_JOBSTATUS* status) {
  if (!engine_initialised()) return engine_not_initialised;
  *status = shared_job_state().jobstat;
  return engine_ok;
}

// Replaces the whole shared record, so a client that means to change one field has to start from a
// copy got with QrJobGetStatus().
QR_KERNEL_API int QrJobSetStatus(_QR_JOBSTATUS* status) {
  if (!engine_initialised()) return engine_not_initialised;
  shared_job_state().jobstat = *status;
  return engine_ok;
}

QR_KERNEL_API int QrJobGetInfo(_QR_JOBINFO* request) {
  if (!engine_initialised()) return engine_not_initialised;
  *request = shared_job_state().CurJobInfo;
  return engine_ok;
}

QR_KERNEL_API int QrGetStatus(_QR_STATUS* status) {
  if (!engine_initialised()) return engine_not_initialised;
  // The flag is read atomically because jobs may change it meanwhile; any nonzero value is
  // reported as 1.
  status->JobInProgress = atomic_flag_of(shared_job_state().JobInProgress).load() ? 1 : 0;
  status->QueueCount = 0;
  status->SchedulerEnabled = 0;
  return engine_ok;
}

// The caller's record is both request and reply: the entry at device_command_entry may carry a
// command and an id on the way in, and the final copy overwrites them, so both must be read before
// it.
QR_KERNEL_API int QrGetDevices(_QR_DEVICES* devices) {
  if (!engine_initialised()) return engine_not_initialised;
  _QR_DEVICES& list = shared_job_state().devlist;
  // The comparison is bounded by the size of a name, so a name that fills its field without a
  // terminator is not read past its end.
  const bool rebuild = std::strncmp(devices->name[device_command_entry], device_command_rebuild,
                                    sizeof devices->name[0]) == 0;
  if (rebuild)
    rebuild_device_list(list);
  else
    ensure_device_list(list);
  // Comes after the list is ensured, so that there is an entry to refresh.
  if (std::strncmp(devices->name[device_command_entry], device_command_refresh,
                   sizeof devices->name[0]) == 0)
    refresh_device_entry(list, devices->id[device_command_entry]);
  *devices = list;
  return engine_ok;
}

// The password is wiped after the copy and in the caller's record only; the shared record keeps
// it.
QR_KERNEL_API int QrGetEmailInfo(_QR_EMAIL_INFO* mail) {
  if (!engine_initialised()) return engine_not_initialised;
  *mail = shared_job_state().email;
  // The password is a secret: no client ever gets it back.
  std::memset(mail->strPasswd, 0, sizeof mail->strPasswd);
  return engine_ok;
}

QR_KERNEL_API int QrPluginQuery(_QR_PLUGINS* plugins) {
  if (!engine_initialised()) return engine_not_initialised;
  *plugins = shared_job_state().plugins;
  return engine_ok;
}

}  // extern "C"
