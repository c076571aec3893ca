#pragma once
// The base of every SCSI device object (tape drive, media changer): one request block sent
// through the transport, its outcome turned into a small result plus the sense details the
// tape and changer logic read, a text trace, the machine's SCSI inventory from the shared
// hardware table, and reservations through the drive reservation table.
//
// One object serves one command at a time; the objects derived from it serialise their own
// threads.

#include <cstdint>
#include <string>
#include <vector>

#include "devices/scsi/drive_lock_table.h"
#include "devices/scsi/hardware_table.h"
#include "devices/scsi/scsi_address.h"
#include "devices/scsi/scsi_request.h"
#include "devices/scsi/scsi_result.h"
#include "devices/scsi/scsi_trace.h"
#include "platform/scsi/transport.h"

namespace qr {

// A time-out that never passes (the transport still bounds it, see scsi_command.h).
inline constexpr uint32_t scsi_infinite = 0xFFFFFFFF;

enum scsi_device_kind : int { kind_plain = -1, kind_tape = 1, kind_changer = 8 };

// Device types for list_devices.
inline constexpr int list_tapes = 1;
inline constexpr int list_changers = 8;
inline constexpr int list_all = 0xFF;

struct device_node {
  std::string vendor;    // INQUIRY bytes 8-15, trimmed
  std::string product;   // bytes 16-31
  std::string revision;  // bytes 32-35
  scsi_address address = 0;  // with the device type in bits 24-27
  uint8_t inquiry[hardware_inquiry_size] = {};
};

// test_unit_ready bits.
inline constexpr int unit_ready = 1;
inline constexpr int unit_write_protected = 2;

class scsi_bus {
 public:
  scsi_bus(int targets, int luns);
  virtual ~scsi_bus();
  scsi_bus(const scsi_bus&) = delete;
  scsi_bus& operator=(const scsi_bus&) = delete;

  void close();

  // The device list of one type (list_tapes, list_changers, list_all), leaving out devices
  // another object has reserved; the number of devices.
  virtual int list_devices(int type);
  void clear_device_list() { devices_.clear(); }
  const std::vector<device_node>& devices() const { return devices_; }

  int adapter_count() const { return adapters_; }
  void set_address(scsi_address a) { address_ = a; }
  scsi_address address() const { return address_; }

  // Prepares the request for `opcode` to `address`; callers then fill CDB bytes, the
  // direction flag and the buffer.
  void build_request(scsi_address address, uint8_t opcode);
  scsi_request& request() { return request_; }
  // The request's direction flag (request_data_in, request_data_out or 0) and buffer.
  void set_data(uint8_t flag, uint8_t* buffer, uint32_t length);
  // Sends the request; a scsi_result. Unit attention is absorbed by up to four repetitions.
  int execute(uint32_t timeout_ms);
  // execute, and bytes_transferred() when asked for.
  int execute_in(uint32_t timeout_ms, uint32_t* transferred);
  // The data length less the residual of the sense, and never more than the transport saw
  // arrive: what a reply may be read up to.
  uint32_t bytes_transferred() const;

  int inquiry(uint8_t* buffer, uint32_t length, uint32_t* transferred);
  int mode_sense(uint8_t page, uint8_t* buffer, uint32_t length, uint32_t* transferred);
  // Repeated once with the PF bit inverted when the device says "invalid field in CDB";
  // 0 when either send succeeded, else the first send's result.
  int mode_select(uint8_t byte1, const uint8_t* data, uint32_t length);
  int log_sense(uint8_t page_control, uint8_t page, uint8_t* buffer, uint32_t length,
                uint32_t* transferred);
  // TapeAlert flags 1-64 into flags[code] (at most 64 entries); a scsi_result.
  int read_tape_alerts(uint8_t* flags, int length, int* out_length);

  // unit_ready and unit_write_protected bits (0: not ready).
  int test_unit_ready();
  // 0 once ready, 1 after more than `seconds` of waiting.
  int wait_ready(int seconds);

  uint32_t last_error() const { return last_error_; }
  uint8_t sense_flags() const { return sense_flags_; }
  int32_t residual() const { return residual_; }
  uint32_t last_sense_code() const { return uint32_t(last_asc_) << 8 | last_ascq_; }
  bool unit_attention_seen() const { return unit_attention_seen_; }

  int reserve(scsi_address a) { return locks_.reserve(a); }
  int release(scsi_address a) { return locks_.release(a); }
  int reservation_state(scsi_address a) { return locks_.state(a); }

  bool load_hardware_table();
  const hardware_table& hardware() const { return hardware_; }

 protected:
  // For derived objects that report an outcome without sending a command.
  void set_outcome(uint32_t last_error, uint8_t sense_flags) {
    last_error_ = last_error;
    sense_flags_ = sense_flags;
  }
  void add_sense_flags(uint8_t flags) { sense_flags_ |= flags; }

  int kind_ = kind_plain;

 private:
  void trace_command();
  void trace_data_in(uint32_t transferred_hint);
  void send_once(uint32_t timeout_ms);
  bool traced() const;

  int adapters_ = 0;
  int targets_;
  int luns_;
  std::vector<device_node> devices_;
  scsi_request request_;
  uint32_t last_error_ = 0;
  uint8_t sense_flags_ = 0;
  int32_t residual_ = 0;
  uint8_t last_asc_ = 0;
  uint8_t last_ascq_ = 0;
  scsi_address address_ = no_scsi_address;
  bool unit_attention_seen_ = false;
  uint32_t identity_;
  scsi_trace trace_;
  drive_lock_table locks_;
  scsi::transport transport_;
  hardware_table hardware_;
  bool closed_ = false;
};

}  // namespace qr
