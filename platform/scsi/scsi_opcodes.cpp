/*
 * Derives from an operation code alone how long its CDB is and what the traces call it, without
 * keeping any state.
 */
#include "platform/scsi/scsi_opcodes.h"

#include <cstdio>

namespace qr::scsi {

uint8_t cdb_length_of(uint8_t op) {
  // The top three bits are the group: 0x2B >> 5 is 1, hence 10 bytes, and 0xA5 >> 5 is 5, hence
  // 12.
  switch (op >> 5) {
    case 1:
    case 2:
      return 10;
    case 4:
      return 16;
    case 5:
      return 12;
    default:
      return 6;
  }
}

// `unknown` is written only for a code without a name here, such as op_log_sense, which gives
// "Unknown command 4d". The result then points into the caller's buffer and lives no longer than
// it.
const char* command_name(uint8_t op, char (&unknown)[32]) {
  switch (op) {
    case op_test_unit_ready: return "Test unit ready";
    case op_rewind: return "Rewind tape";
    case op_request_sense: return "Request sense";
    case op_format_medium: return "Format media";
    case op_read_block_limits: return "Read block limits";
    case op_initialize_element_status: return "Initialize element status";
    case op_read6: return "Read";
    case op_write6: return "Write";
    case op_write_filemarks: return "Write filemarks";
    case op_space: return "Space tape";
    case op_inquiry: return "Inquiry";
    case op_mode_select6: return "Mode select";
    case op_erase: return "Erase tape";
    case op_mode_sense6: return "Mode sense";
    case op_load_unload: return "Load/Unload";
    case op_prevent_allow: return "Prevent/allow media removal";
    case op_locate10: return "Locate";
    case op_read_position: return "Read position";
    case op_move_medium: return "Move medium";
    case op_send_volume_tag: return "Send volume tag";
    case op_read_element_status: return "Read element status";
    default:
      std::snprintf(unknown, sizeof unknown, "Unknown command %02x", op);
      return unknown;
  }
}

}  // namespace qr::scsi
