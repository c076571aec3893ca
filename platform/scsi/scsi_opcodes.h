#pragma once
// The operation codes the tape and changer layers send, named once.

#include <cstdint>

namespace qr::scsi {

enum opcode : uint8_t {
  op_test_unit_ready = 0x00,
  op_rewind = 0x01,
  op_request_block_address = 0x02,  // vendor: block address (3 bytes in), or load a slot
  op_request_sense = 0x03,
  op_format_medium = 0x04,
  op_read_block_limits = 0x05,
  op_initialize_element_status = 0x07,
  op_read6 = 0x08,
  op_write6 = 0x0A,
  op_seek_block = 0x0C,
  op_write_filemarks = 0x10,
  op_space = 0x11,
  op_inquiry = 0x12,
  op_mode_select6 = 0x15,
  op_erase = 0x19,
  op_mode_sense6 = 0x1A,
  op_load_unload = 0x1B,
  op_prevent_allow = 0x1E,
  op_locate10 = 0x2B,
  op_read_position = 0x34,
  op_log_sense = 0x4D,
  op_move_medium = 0xA5,
  op_send_volume_tag = 0xB6,
  op_read_element_status = 0xB8,
};

// The CDB length of an opcode by its group (bits 5-7): 10 for groups 1 and 2, 12 for
// group 5, 16 for group 4, 6 otherwise.
uint8_t cdb_length_of(uint8_t op);

// The name the traces give a command: "Rewind tape", ..., else "Unknown command %02x".
const char* command_name(uint8_t op, char (&unknown)[32]);

}  // namespace qr::scsi
