#pragma once
// The status bytes a SCSI command comes back with, named once for the transport, the
// emulated devices and the device objects above them.
//
// A command's outcome has three layers, as the request block of the Windows host-adapter
// manager had: the request status (did the request reach a device and complete), the adapter
// status (what the host adapter saw on the bus) and the target status (what the device
// answered), plus the sense data of a check condition.

#include <cstdint>

namespace qr::scsi {

// Request status.
enum request_status : uint8_t {
  request_pending = 0x00,
  request_complete = 0x01,
  request_aborted = 0x02,
  request_error = 0x04,            // completed with an error (a check condition)
  request_invalid_adapter = 0x81,
  request_no_device = 0x82,
  request_busy = 0xE5,
  // Not a device's answer: the system refused the request (an ioctl failed, a buffer was
  // too long). Callers tell it from a device's sense by this value alone.
  request_transport_failed = 0xE0,
};

// Adapter (host) status.
enum adapter_status : uint8_t {
  adapter_ok = 0x00,
  adapter_selection_timeout = 0x11,
  adapter_data_overrun = 0x12,     // data overrun or underrun
  adapter_command_timeout = 0x09,
  adapter_bus_reset = 0x0E,
  adapter_error = 0x1B,            // any other host adapter failure
};

// Target status.
enum target_status : uint8_t {
  target_good = 0x00,
  target_check_condition = 0x02,
  target_busy = 0x08,
  target_reservation_conflict = 0x18,
  target_task_set_full = 0x28,
};

// Sense keys.
enum sense_key : uint8_t {
  key_no_sense = 0x0,
  key_recovered_error = 0x1,
  key_not_ready = 0x2,
  key_medium_error = 0x3,
  key_hardware_error = 0x4,
  key_illegal_request = 0x5,
  key_unit_attention = 0x6,
  key_data_protect = 0x7,
  key_blank_check = 0x8,
  key_aborted_command = 0xB,
  key_volume_overflow = 0xD,
};

// Bits of fixed-format sense byte 2 beside the key.
inline constexpr uint8_t sense_filemark = 0x80;
inline constexpr uint8_t sense_end_of_medium = 0x40;
inline constexpr uint8_t sense_incorrect_length = 0x20;

// Support word: status in bits 8-15, number of adapters in bits 0-7.
inline constexpr uint32_t support_complete = 0x0100;
inline constexpr uint32_t support_no_buses = 0xE800;

// Peripheral device types (INQUIRY byte 0, low 5 bits).
enum device_type : uint8_t {
  type_disk = 0x00,
  type_tape = 0x01,
  type_processor = 0x03,
  type_worm = 0x04,
  type_cdrom = 0x05,
  type_optical = 0x07,
  type_changer = 0x08,
  type_none = 0x1F,
};

}  // namespace qr::scsi
