#pragma once
// What the Linux generic SCSI driver's SG_IO answer means in the transport's terms. Kept
// apart from the ioctl so that every combination can be checked without a device.

#include <cstdint>
#include <span>

#include "platform/scsi/scsi_command.h"

namespace qr::scsi {

// The fields of an sg_io_hdr that tell the outcome, after the ioctl returned.
struct sg_reply {
  int ioctl_errno = 0;          // 0 when the ioctl itself succeeded
  uint8_t status = 0;           // SCSI status byte
  uint16_t host_status = 0;     // DID_* of the host adapter driver
  uint16_t driver_status = 0;   // DRIVER_* of the mid level
  int32_t resid = 0;            // bytes not transferred
  std::span<const uint8_t> sense;  // the sense bytes written (sb_len_wr of them)
};

// Host adapter codes of the Linux SCSI layer that the mapping tells apart.
enum sg_host : uint16_t {
  sg_did_ok = 0x00,
  sg_did_no_connect = 0x01,
  sg_did_bus_busy = 0x02,
  sg_did_time_out = 0x03,
  sg_did_bad_target = 0x04,
  sg_did_abort = 0x05,
  sg_did_reset = 0x08,
};
inline constexpr uint16_t sg_driver_timeout = 0x06;
inline constexpr uint16_t sg_driver_mask = 0x0F;

// The outcome of a command from the driver's answer:
// - an ioctl failure: request_transport_failed with the errno, never mistaken for sense;
// - a time-out (host or driver): the request stays pending, as a command that did not
//   complete in time, and the device layer reads it as "not ready";
// - no connection: selection time-out; bad target: no device; abort: aborted; a reset and
//   other host failures: adapter errors;
// - good status with bytes missing: complete with the data-underrun adapter status;
// - check condition: error with the sense in fixed format; busy and other target statuses
//   are passed on as they came.
outcome outcome_of(const sg_reply& reply);

}  // namespace qr::scsi
