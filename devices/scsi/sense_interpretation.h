#pragma once
// What a finished request means to the tape and changer objects: the small result, the last
// error word, the sense flags and the residual.

#include <cstdint>

#include "devices/scsi/scsi_request.h"

namespace qr {

struct interpretation {
  int result = 0;             // a scsi_result
  uint32_t last_error = 0;    // make_last_error()
  uint8_t sense_flags = 0;    // sense byte 2 for keys 0 and 1; 80h also for ASC 0 / ASCQ 1 or 3
  int32_t residual = 0;       // the information field when valid, else 0
  bool check_condition = false;
  uint8_t asc = 0;            // with a check condition only
  uint8_t ascq = 0;
};

// Reads the request's statuses and sense in the order that decides: adapter status, target
// status, request status, then the sense key. May set the incorrect-length bit in the
// request's sense byte 2 (adapter status data overrun/underrun).
interpretation interpret_request(scsi_request& request);

}  // namespace qr
