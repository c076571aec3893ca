#pragma once
// The small result of every SCSI command of the device layer, and the last error word kept
// after it.

#include <cstdint>

namespace qr {

enum scsi_result : int {
  scsi_good = 0,                 // complete, or sense key 0 (no sense) or 1 (recovered)
  scsi_aborted = 1,              // request status aborted
  scsi_illegal_request = 2,      // sense key 5
  scsi_invalid_adapter = 3,      // request status 81h
  scsi_no_device = 4,            // request status 82h
  scsi_not_ready = 5,            // sense key 2, or target busy
  scsi_medium_error = 6,         // sense key 3
  scsi_hardware_error = 7,       // sense key 4
  scsi_data_protect = 8,         // sense key 7
  scsi_blank_check = 9,          // sense key 8
  scsi_aborted_command = 10,     // sense key 0Bh
  scsi_volume_overflow = 11,     // sense key 0Dh
  scsi_selection_timeout = 12,   // adapter status 11h
  scsi_adapter_error = 13,       // any other non-zero adapter status
  scsi_unit_attention = 16,      // sense key 6
  scsi_other = 255,              // any other target status, request status or sense key
};

// Last error word: bits 0-7 the result, 8-15 the ASCQ, 16-23 the ASC, 24-27 the sense key.
inline constexpr uint32_t make_last_error(int result, uint8_t key, uint8_t asc, uint8_t ascq) {
  return uint32_t(result & 0xFF) | uint32_t(ascq) << 8 | uint32_t(asc) << 16 |
         uint32_t(key & 0x0F) << 24;
}

}  // namespace qr
