/*
 * Boils a finished request down to one result by asking each layer in turn: adapter, target,
 * request, then sense data. The first layer to report a failure decides, and later ones are
 * consulted only while the result is still good. Sense bytes are decoded only for a check
 * condition that no other status overrode.
 */
#include "devices/scsi/sense_interpretation.h"

#include "devices/scsi/scsi_result.h"
#include "platform/scsi/byte_fields.h"
#include "platform/scsi/scsi_status.h"

namespace qr {
namespace {

int result_of_key(uint8_t key) {
  switch (key) {
    case scsi::key_no_sense:
    case scsi::key_recovered_error: return scsi_good;
    case scsi::key_not_ready: return scsi_not_ready;
    case scsi::key_medium_error: return scsi_medium_error;
    case scsi::key_hardware_error: return scsi_hardware_error;
    case scsi::key_illegal_request: return scsi_illegal_request;
    case scsi::key_unit_attention: return scsi_unit_attention;
    case scsi::key_data_protect: return scsi_data_protect;
    case scsi::key_blank_check: return scsi_blank_check;
    case scsi::key_aborted_command: return scsi_aborted_command;
    case scsi::key_volume_overflow: return scsi_volume_overflow;
    default: return scsi_other;
  }
}

}  // namespace

interpretation interpret_request(scsi_request& r) {
  interpretation out;
  switch (r.adapter_status) {
    case scsi::adapter_ok:
      break;
    case scsi::adapter_selection_timeout:
      out.result = scsi_selection_timeout;
      break;
    case scsi::adapter_data_overrun:
      // The result stays good, so the target and request statuses are still examined. The bit
      // reaches sense_flags only through a check condition with key 0 or 1.
      r.sense[2] |= scsi::sense_incorrect_length;  // not an error in itself
      break;
    default:
      out.result = scsi_adapter_error;
      break;
  }
  if (out.result == scsi_good) {
    if (r.target_status == scsi::target_check_condition) {
      out.check_condition = true;
    } else if (r.target_status == scsi::target_busy) {
      out.result = scsi_not_ready;
    } else if (r.target_status != scsi::target_good) {
      out.result = scsi_other;
    }
  }
  if (out.result == scsi_good) {
    switch (r.status) {
      case scsi::request_pending:
      case scsi::request_complete:
      case scsi::request_error:
        break;
      case scsi::request_aborted: out.result = scsi_aborted; break;
      case scsi::request_invalid_adapter: out.result = scsi_invalid_adapter; break;
      case scsi::request_no_device: out.result = scsi_no_device; break;
      default: out.result = scsi_other; break;
    }
  }
  if (out.result != scsi_good || !out.check_condition) {
    // A bad request status cancels a check condition noted earlier, so the flag is never set
    // beside ASC and ASCQ values that were not read.
    out.check_condition = out.result == scsi_good && out.check_condition;
    out.last_error = make_last_error(out.result, 0, 0, 0);
    return out;
  }
  const uint8_t key = r.sense[2] & 0x0F;
  out.asc = r.sense[12];
  out.ascq = r.sense[13];
  // The top bit of byte 0 marks the information field as valid. It is big-endian and signed: FF FF
  // FF FE gives -2.
  if (r.sense[0] & 0x80) out.residual = int32_t(scsi::get_be(&r.sense[3], 4));
  out.result = result_of_key(key);
  if (key == scsi::key_no_sense || key == scsi::key_recovered_error) out.sense_flags = r.sense[2];
  // This applies whatever the key: with key 3 and ASC 0 / ASCQ 1, the flags are 80h alone.
  if (out.asc == 0 && (out.ascq == 1 || out.ascq == 3)) out.sense_flags |= scsi::sense_filemark;
  out.last_error = make_last_error(out.result, key, out.asc, out.ascq);
  return out;
}

}  // namespace qr
