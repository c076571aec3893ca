/*
 * Sorts an SG_IO answer by asking the outermost layer first: the ioctl, then time-outs, the host
 * adapter and last the device's status, where the first failure found decides the outcome.
 */
#include "platform/scsi/sg_outcome.h"

#include "platform/scsi/fixed_sense.h"

namespace qr::scsi {
namespace {

// The adapter status of a host code that is not a time-out; request_pending when it is.
bool host_failure(uint16_t host, outcome& out) {
  switch (host) {
    case sg_did_ok:
      return false;
    case sg_did_no_connect:
      out.request = request_complete;
      out.adapter = adapter_selection_timeout;
      return true;
    case sg_did_bad_target:
      out.request = request_no_device;
      return true;
    case sg_did_abort:
      out.request = request_aborted;
      return true;
    case sg_did_reset:
      out.request = request_complete;
      out.adapter = adapter_bus_reset;
      return true;
    default:
      out.request = request_complete;
      out.adapter = adapter_error;
      return true;
  }
}

}  // namespace

outcome outcome_of(const sg_reply& reply) {
  outcome out;
  if (reply.ioctl_errno != 0) {
    out.request = request_transport_failed;
    out.system_error = reply.ioctl_errno;
    return out;
  }
  out.residual = reply.resid < 0 ? 0 : reply.resid;
  // Tested before host_failure, whose default case would report a time-out as an adapter error.
  // The mask drops the driver status's upper bits, so 0x16 also counts as 0x06.
  if (reply.host_status == sg_did_time_out ||
      (reply.driver_status & sg_driver_mask) == sg_driver_timeout) {
    out.request = request_pending;
    return out;
  }
  if (host_failure(reply.host_status, out)) return out;
  // Keeps bits 1-5, the status code proper.
  out.target = reply.status & 0x3E;
  if (out.target == target_good) {
    out.request = request_complete;
    if (out.residual > 0) out.adapter = adapter_data_overrun;
    return out;
  }
  out.request = out.target == target_busy ? request_busy : request_error;
  // Other statuses leave the sense all zero.
  if (out.target == target_check_condition) out.sense = normalise_sense(reply.sense);
  return out;
}

}  // namespace qr::scsi
