/*
 * Sends SCSI commands to the device at address_ and turns each answer into a result code plus
 * error and sense details. A command method calls build_request, fills in the CDB and the data
 * buffer, and calls execute, which repeats send_once and interpret_request while the device
 * reports unit attention. The details stay in members until a later command overwrites them, so
 * read them before sending another. Device lists come from the shared hardware table, whose
 * filling sends inquiries along this same path.
 */
#include "devices/scsi/scsi_bus.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "devices/scsi/scsi_bytes.h"
#include "devices/scsi/sense_interpretation.h"
#include "platform/scsi/scsi_opcodes.h"
#include "platform/scsi/scsi_status.h"

namespace qr {
namespace {

constexpr int max_runs = 5;  // one send and up to four repetitions after unit attention
constexpr uint32_t inquiry_timeout_ms = 3000;
constexpr uint32_t trace_dump_default = 32;
constexpr uint32_t trace_dump_limit = 0x8000;
constexpr uint8_t tape_alert_page = 0x2E;
// A 4-byte page header and 64 parameters of 5 bytes: 4 + 320 = 324.
constexpr int tape_alert_buffer = 324;
constexpr int tape_alert_parameters = 64;

// Atomic, so objects made on different threads get different numbers in the trace.
std::atomic<uint32_t> next_identity{0x5C510000};

}  // namespace

scsi_bus::scsi_bus(int targets, int luns)
    : targets_(targets), luns_(luns), identity_(next_identity++) {
  const uint32_t support = transport_.start();
  // The low four bits give the number of adapters, but only when bits 8-11 hold 1: 0102h gives 2,
  // 0002h gives 0.
  adapters_ = ((support >> 8) & 0x0F) == 1 ? int(support & 0x0F) : 0;
  locks_.open();
  trace_.printf("\n(%#8x)------------------ New device opened --------------------\n",
                identity_);
}

scsi_bus::~scsi_bus() { close(); }

void scsi_bus::close() {
  // Lets the destructor run after an explicit close without closing the parts or writing the trace
  // line twice.
  if (closed_) return;
  closed_ = true;
  devices_.clear();
  transport_.close();
  locks_.close();
  hardware_.close();
  trace_.printf("(%#8x)----------------------- Device closed -------------------------\n",
                identity_);
}

void scsi_bus::build_request(scsi_address address, uint8_t opcode) {
  // Starting from a blank request clears the flags and buffer of the previous command, so one that
  // never calls set_data, such as test_unit_ready, goes out without data.
  request_ = scsi_request{};
  request_.adapter = uint8_t(adapter_of(address));
  request_.target = uint8_t(target_of(address));
  request_.lun = uint8_t(lun_of(address));
  request_.cdb_length = scsi::cdb_length_of(opcode);
  if (request_.cdb_length == 16) request_.cdb_length = 6;  // group 4 is not used here
  request_.cdb[0] = opcode;
}

bool scsi_bus::traced() const {
  return trace_.on() && !(trace_.skips_inquiry() && request_.cdb[0] == scsi::op_inquiry);
}

void scsi_bus::trace_command() {
  trace_.printf("[%02d.%02d.%02d] CDB = %s\n", request_.adapter, request_.target, request_.lun,
                hex_text(request_.cdb.data(), request_.cdb_length).c_str());
  if (request_.flags & request_data_out) {
    trace_.printf("Data out (%d) = %s\n", int(request_.data_length),
                  hex_text(request_.data, std::min<uint32_t>(request_.data_length, 32)).c_str());
  } else if (!(request_.flags & request_data_in)) {
    trace_.write("Data - none\n");
  }
}

void scsi_bus::trace_data_in(uint32_t) {
  int64_t count = trace_dump_default;
  if (request_.data_length > 0) {
    if (request_.cdb[0] == scsi::op_mode_sense6) {
      // The first byte of the mode data counts the bytes after it: 0Bh means 12 in all.
      count = int64_t(request_.data[0]) + 1;
    } else if (request_.cdb[0] == scsi::op_read_element_status && request_.data_length >= 8) {
      // Bytes 5-7 count what follows the 8-byte header: 000034h gives 52 + 8 = 60.
      count = int64_t(get_ube(request_.data + 5, 3)) + 8;
    }
  }
  if (count < 0) count = trace_dump_default;
  // The device's own count may exceed the buffer, so the dump is held to data_length.
  count = std::min<int64_t>({count, trace_dump_limit, request_.data_length});
  trace_.printf("Data in (%d) = %s\n", int(count), hex_text(request_.data, size_t(count)).c_str());
}

void scsi_bus::send_once(uint32_t timeout_ms) {
  request_.status = scsi::request_pending;
  request_.adapter_status = 0;
  request_.target_status = 0;
  request_.sense.fill(0);
  scsi::command cmd;
  std::copy(request_.cdb.begin(), request_.cdb.end(), cmd.cdb.begin());
  cmd.cdb_length = request_.cdb_length;
  cmd.dir = (request_.flags & request_data_in)    ? scsi::direction::in
            : (request_.flags & request_data_out) ? scsi::direction::out
                                                  : scsi::direction::none;
  cmd.data = request_.data;
  cmd.length = cmd.dir == scsi::direction::none ? 0 : request_.data_length;
  cmd.timeout_ms = timeout_ms == scsi_infinite ? scsi::no_timeout_ms : timeout_ms;
  const scsi::outcome out =
      transport_.execute(request_.adapter, request_.target, request_.lun, cmd);
  request_.status = out.request;
  // A negative residual counts as 0 and one above the length as the whole length, so moved stays
  // between 0 and the length: 36 bytes with residual 16 give 20.
  request_.moved = cmd.length - std::min<uint32_t>(uint32_t(std::max(out.residual, 0)),
                                                   uint32_t(cmd.length));
  request_.adapter_status = out.adapter;
  request_.target_status = out.target;
  std::copy_n(out.sense.begin(), request_.sense.size(), request_.sense.begin());
  if (request_.status == scsi::request_pending) {
    // A command that did not complete in time reads as "not ready", unless the transport
    // left sense of its own.
    request_.target_status = scsi::target_check_condition;
    request_.adapter_status = 0;
    if (request_.sense[0] != 0) {
      request_.status = scsi::request_error;
    } else {
      // With check condition set above, this fixed-format sense (70h, key in byte 2) lets
      // interpret_request handle the case like sense sent by the device.
      request_.status = scsi::request_complete;
      request_.sense[0] = 0x70;
      request_.sense[2] = scsi::key_not_ready;
    }
  }
}

int scsi_bus::execute(uint32_t timeout_ms) {
  const bool trace = traced();
  if (trace) trace_command();
  // Bytes the device does not send then read as zero; test_unit_ready relies on this when it looks
  // at header[2] without asking how much arrived.
  if ((request_.flags & request_data_in) && request_.data)
    std::memset(request_.data, 0, request_.data_length);
  unit_attention_seen_ = false;
  int result = scsi_good;
  // Only unit attention is repeated. A device that reports it on all five runs leaves
  // scsi_unit_attention as the result.
  for (int run = 0; run < max_runs; ++run) {
    send_once(timeout_ms);
    const interpretation it = interpret_request(request_);
    last_error_ = it.last_error;
    sense_flags_ = it.sense_flags;
    residual_ = it.residual;
    if (it.check_condition) {
      if (trace) trace_.printf("Sense = %s\n", hex_text(request_.sense.data(), 16).c_str());
      last_asc_ = it.asc;
      last_ascq_ = it.ascq;
    }
    result = it.result;
    if (result != scsi_unit_attention) break;
    unit_attention_seen_ = true;
  }
  if (trace) {
    if (result == scsi_good && (request_.flags & request_data_in)) trace_data_in(0);
    trace_.printf("Command complete rc = %08x last_error = %08x\n\n", unsigned(result),
                  last_error_);
  }
  return result;
}

void scsi_bus::set_data(uint8_t flag, uint8_t* buffer, uint32_t length) {
  request_.flags = flag;
  request_.data = buffer;
  request_.data_length = length;
}

int scsi_bus::execute_in(uint32_t timeout_ms, uint32_t* transferred) {
  const int r = execute(timeout_ms);
  if (transferred) *transferred = bytes_transferred();
  return r;
}

uint32_t scsi_bus::bytes_transferred() const {
  const int64_t by_sense = int64_t(request_.data_length) - residual_;
  // The sense residual and the transport may disagree, and the smaller count wins: for 512 bytes
  // with residual_ 100, moved 512 gives 412 and moved 300 gives 300.
  return uint32_t(std::clamp<int64_t>(by_sense, 0, request_.moved));
}

int scsi_bus::inquiry(uint8_t* buffer, uint32_t length, uint32_t* transferred) {
  build_request(address_, scsi::op_inquiry);
  // The CDB has a single length byte, so a 512-byte buffer asks for 255; a bare cast would ask for
  // 0.
  request_.cdb[4] = uint8_t(std::min<uint32_t>(length, 255));
  set_data(request_data_in, buffer, length);
  return execute_in(inquiry_timeout_ms, transferred);
}

int scsi_bus::mode_sense(uint8_t page, uint8_t* buffer, uint32_t length, uint32_t* transferred) {
  build_request(address_, scsi::op_mode_sense6);
  if (length <= 4) request_.cdb[1] = 0x08;  // no block descriptors
  request_.cdb[2] = page;
  request_.cdb[4] = uint8_t(std::min<uint32_t>(length, 255));
  set_data(request_data_in, buffer, length);
  return execute_in(scsi_infinite, transferred);
}

int scsi_bus::mode_select(uint8_t byte1, const uint8_t* data, uint32_t length) {
  build_request(address_, scsi::op_mode_select6);
  request_.cdb[1] = byte1;
  request_.cdb[4] = uint8_t(std::min<uint32_t>(length, 255));
  set_data(request_data_out, const_cast<uint8_t*>(data), length);  // data out: only read
  const int first = execute(scsi_infinite);
  if (first == scsi_good) return scsi_good;
  // 24h/00h is "invalid field in CDB", the one refusal that is tried again.
  if (last_asc_ != 0x24 || last_ascq_ != 0) return first;
  // execute leaves the CDB and data in place, so the request can go out again with just this bit
  // flipped: 10h becomes 00h, and 00h becomes 10h. If that fails too, the first result is
  // returned, while last_error_ is from the second attempt.
  request_.cdb[1] ^= 0x10;  // the PF bit the device did not like
  return execute(scsi_infinite) == scsi_good ? scsi_good : first;
}

int scsi_bus::log_sense(uint8_t page_control, uint8_t page, uint8_t* buffer, uint32_t length,
                        uint32_t* transferred) {
  build_request(address_, scsi::op_log_sense);
  // Page control goes in bits 6-7 and the page in bits 0-5: 1 and 2Eh give 6Eh.
  request_.cdb[2] = uint8_t((page_control & 3) << 6 | (page & 0x3F));
  put_be(&request_.cdb[7], 2, std::min<uint32_t>(length, 0xFFFF));
  set_data(request_data_in, buffer, length);
  return execute_in(scsi_infinite, transferred);
}

int scsi_bus::read_tape_alerts(uint8_t* flags, int length, int* out_length) {
  length = std::clamp(length, 0, tape_alert_parameters);
  // Cleared before the command, so the caller finds zeros after a failure or when another page
  // comes back. out_length is written only on success.
  std::memset(flags, 0, size_t(length));
  uint8_t page[tape_alert_buffer];
  uint32_t got = 0;
  const int r = log_sense(1, tape_alert_page, page, sizeof page, &got);
  if (r != scsi_good) return r;
  if (out_length) *out_length = length;
  if (page[0] != tape_alert_page) return scsi_good;
  // Only the parameters the device actually sent are read.
  const uint32_t end = std::min<uint32_t>(got, sizeof page);
  for (int i = 0; i < tape_alert_parameters; ++i) {
    // Each parameter is a 2-byte code, two more bytes and the flag: for i = 2 it starts at 14 and
    // its flag is at 18.
    const uint32_t at = 4 + uint32_t(i) * 5;
    if (at + 5 > end) break;
    const int code = int(get_ube(page + at, 2));
    // The code, not i, picks the slot, so the parameters may arrive in any order.
    if (code < length) flags[code] = page[at + 4];
  }
  return scsi_good;
}

int scsi_bus::test_unit_ready() {
  build_request(address_, scsi::op_test_unit_ready);
  if (execute(scsi_infinite) != scsi_good) return 0;
  if (kind_ == kind_tape) {
    uint8_t header[12];
    // Bit 7 of header byte 2 is the write-protect bit. If this MODE SENSE fails, the tape still
    // counts as ready, without the protection flag.
    if (mode_sense(0, header, sizeof header, nullptr) == scsi_good && (header[2] & 0x80))
      return unit_ready | unit_write_protected;
  }
  return unit_ready;
}

// Returns 0 once the unit is ready and 1 when time runs out, the reverse of test_unit_ready's
// sense. The unit is tested at least once, even for 0 seconds, and the time is checked only
// between tests, so the wait can run past the limit.
int scsi_bus::wait_ready(int seconds) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (test_unit_ready() & unit_ready) return 0;
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }
}

bool scsi_bus::load_hardware_table() {
  const scsi_address kept = address_;
  const bool loaded = hardware_.load(
      {adapters_, targets_, luns_},
      [this](scsi_address a, uint8_t (&inquiry_data)[hardware_inquiry_size]) {
        // inquiry sends to address_, so the probe borrows that member; the caller's address is put
        // back after the load, whether or not it succeeded.
        address_ = a;
        return inquiry(inquiry_data, hardware_inquiry_size, nullptr) == scsi_good;
      });
  address_ = kept;
  return loaded;
}

int scsi_bus::list_devices(int type) {
  // Cleared first, so a failed load leaves an empty list to match the 0 returned.
  devices_.clear();
  if (adapters_ == 0 || !load_hardware_table()) return 0;
  const hardware_entry* records = hardware_.records();
  for (int i = 0; i < hardware_.count(); ++i) {
    const hardware_entry& e = records[i];
    const scsi_address a = entry_address(e);
    if (reservation_state(a) == drive_held_by_other) continue;
    if (type != list_all && (e.inquiry[0] & 0x0F) != type) continue;
    device_node node;
    // Standard INQUIRY layout: vendor in bytes 8-15, product in 16-31, revision in 32-35, which
    // ends exactly at the record's 36 bytes.
    node.vendor = trimmed_text(e.inquiry + 8, 8);
    node.product = trimmed_text(e.inquiry + 16, 16);
    node.revision = trimmed_text(e.inquiry + 32, 4);
    node.address = a;
    std::memcpy(node.inquiry, e.inquiry, sizeof node.inquiry);
    devices_.push_back(std::move(node));
  }
  return int(devices_.size());
}

}  // namespace qr
