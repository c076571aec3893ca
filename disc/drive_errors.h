#pragma once
// The drive error codes of the disc library and the error record a drive keeps of its last
// failed command: the code decoded from the sense key, ASC and ASCQ, the text
// "SENSE KEY: %lX ASC: %lX ASCQ: %lX" and the raw sense bytes.

#include <cstddef>
#include <cstdint>
#include <span>

namespace qr::disc {

enum DriveError : int32_t {
  drive_no_error = 1000,
  drive_io_process_terminated = 1001,
  drive_not_ready = 1002,
  drive_communication_failure = 1003,
  drive_tracking_error = 1004,
  drive_write_error = 1005,
  drive_write_error_recovery_needed = 1006,
  drive_write_error_recovery_failed = 1007,
  drive_write_error_loss_of_streaming = 1008,
  drive_unrecovered_read_error = 1009,
  drive_read_retries_exhausted = 1010,
  drive_error_too_long_to_correct = 1011,
  drive_l_ec_uncorrectable = 1012,
  drive_circ_unrecovered = 1013,
  drive_missing_data = 1014,
  drive_read_error_loss_of_streaming = 1015,
  drive_read_error_loss_of_streaming_aborted = 1016,
  drive_positioning_error = 1017,
  drive_parameter_list_length = 1018,
  drive_synchronous_transfer = 1019,
  drive_invalid_opcode = 1020,
  drive_lba_out_of_range = 1021,
  drive_invalid_field_in_cdb = 1022,
  drive_invalid_field_in_parameters = 1023,
  drive_parameter_not_supported = 1024,
  drive_parameter_value_invalid = 1025,
  drive_reset = 1026,
  drive_parameters_changed = 1027,
  drive_incompatible_medium = 1028,
  drive_cannot_read_unknown_format = 1029,
  drive_cannot_read_incompatible_format = 1030,
  drive_cannot_write_unknown_format = 1031,
  drive_cannot_write_incompatible_format = 1032,
  drive_medium_not_present = 1033,
  drive_logical_unit_failed_self_test = 1034,
  drive_logical_unit_failed_self_config = 1035,
  drive_erase_failure = 1036,
  drive_unable_to_recover_toc = 1037,
  drive_end_of_user_area = 1038,
  drive_packet_does_not_fit = 1039,
  drive_illegal_mode_for_track = 1040,
  drive_invalid_packet_size = 1041,
  drive_session_fixation_error = 1042,
  drive_session_fixation_lead_in = 1043,
  drive_session_fixation_lead_out = 1044,
  drive_session_fixation_incomplete_track = 1045,
  drive_empty_or_partial_track = 1046,
  drive_calibration_area_full = 1047,
  drive_calibration_area_error = 1048,
  drive_program_memory_area_update = 1049,
  drive_program_memory_area_full = 1050,
  drive_unknown_error = 1051,
  drive_read_cd_success = 1052,
  drive_no_seek_complete = 1053,
  drive_system_call_failed = 1054,
};

// The sense key the transport reports when the system call itself failed (ASC and ASCQ then
// hold bits 15-8 and 7-0 of the system error code).
inline constexpr uint8_t sense_key_system = 0xFF;
inline constexpr size_t drive_sense_size = 16;

// The code for a sense key, ASC and ASCQ: the first matching row of the library's table.
int32_t DecodeDriveError(uint8_t key, uint8_t asc, uint8_t ascq);

struct DriveErrorRecord {
  int32_t code = drive_no_error;
  uint8_t key = 0, asc = 0, ascq = 0;
  char text[64] = "SENSE KEY: 0 ASC: 0 ASCQ: 0";
  uint8_t sense[drive_sense_size] = {};

  // Decodes the sense as a device returned it, fixed or descriptor format (any length).
  void Decode(std::span<const uint8_t> raw);
  // Takes key, ASC and ASCQ as they are (the transport's own failures).
  void Set(uint8_t key, uint8_t asc, uint8_t ascq);
  void Reset() { Set(0, 0, 0); }
};

}  // namespace qr::disc
