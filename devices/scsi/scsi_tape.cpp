/*
 * Runs tape commands for the drive entry given to select and maps SCSI results to the tape codes.
 * Bits in state_ link the calls: config_pending makes the next transfer send the mode
 * configuration first, and filemark_pending holds a filemark that came with data until the next
 * read. filemark_run_ counts filemarks met in a row. Slot moves are handed to a changer object,
 * which changer() finds by name and attaches; changer_load and changer_unload need one that is
 * attached already.
 */
#include "devices/scsi/scsi_tape.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "devices/scsi/regparm.h"
#include "devices/scsi/scsi_bytes.h"
#include "platform/scsi/scsi_command.h"
#include "platform/scsi/scsi_opcodes.h"
#include "platform/scsi/scsi_status.h"

namespace qr {
namespace {

// "To the end of data by steps" spaces forward over as many filemarks as a 24-bit count
// holds: the largest positive count, never one that reads as negative.
constexpr int32_t largest_space_count = 0x7FFFFF;
constexpr uint8_t page_device_configuration = 0x10;
constexpr uint32_t partition_buffer = 100;
constexpr int rewind_poll_ms = 500;
constexpr int read_tries = 10;
constexpr int confirming_reads = 25;
constexpr uint32_t smallest_block = 512;
constexpr uint32_t largest_block = 65536;

bool valid_block_size(uint32_t n) {
  // n & (n - 1) is zero for a power of two: 1024 & 1023 is 0, while 1536 & 1535 leaves 1024 and is
  // refused.
  return n >= smallest_block && n <= largest_block && (n & (n - 1)) == 0;
}

}  // namespace

scsi_tape::scsi_tape() : scsi_bus(16, 8), test_eov_(test_eov_countdown()) { kind_ = kind_tape; }

scsi_tape::~scsi_tape() = default;

void scsi_tape::select(tape_drive_entry* entry) {
  entry_ = entry;
  if (entry) set_address(scsi_address(entry->address));
  state_ |= config_pending;
}

bool scsi_tape::apply_config() {
  if (!entry_ready()) return false;
  if (!(state_ & config_pending)) return true;
  // A copy, so that the block length patched in below does not alter the stored configuration.
  drive_config config = *entry_->current_config();
  std::vector<uint8_t>& bytes = config.mode_select;
  // The block length goes into the block descriptor, and only where the configuration has
  // one: a short configuration keeps its own bytes.
  if (bytes.size() >= 12 && bytes[3] == 8) put_be(&bytes[9], 3, block_size());
  if (mode_select(config.paged ? 0x10 : 0x00, bytes.data(), uint32_t(bytes.size())) != scsi_good)
    return false;
  // Cleared only once the drive took the configuration; after a failure the next call sends it
  // again.
  state_ &= ~config_pending;
  return true;
}

// Callers use the result as a condition, so tape_done has to be zero and the other codes non-zero.
int scsi_tape::configuration_step() {
  if (!entry_ready()) return tape_not_possible;
  return apply_config() ? tape_done : tape_not_possible;
}

int scsi_tape::run_command() {
  const uint8_t op = request().cdb[0];
  // Reads keep filemark_run_ themselves, and the other two commands do not move the tape; other
  // opcodes end the run. Code that bypasses this method has to clear the counter itself, as
  // log_page does.
  if (op != scsi::op_test_unit_ready && op != scsi::op_read6 && op != scsi::op_inquiry)
    filemark_run_ = 0;
  return execute(scsi_infinite);
}

int scsi_tape::simple(uint8_t opcode, uint8_t byte1, uint8_t byte4) {
  if (!entry_ready()) return tape_not_possible;
  build_request(address(), opcode);
  request().cdb[1] = byte1;
  request().cdb[4] = byte4;
  return run_command() == scsi_good ? tape_done : tape_failed;
}

int scsi_tape::write_blocks(const uint8_t* data, uint32_t length, uint32_t* written) {
  // Held for the whole call, because the request block, state_ and filemark_run_ are shared
  // between calls. The mutex is not recursive, so a method that holds it must not call another
  // that locks it.
  std::lock_guard<std::mutex> hold(device_);
  if (written) *written = 0;
  if (const int r = configuration_step()) return r;
  const uint32_t b = uint32_t(block_size());
  // Fixed mode counts blocks: 1000 bytes in 512-byte blocks give count 2 and transfer 1024, and a
  // full write then reports 1024, padding included. Block size 0 means variable mode: one record,
  // with count in bytes.
  const uint32_t count = b ? (length + b - 1) / b : length;
  const uint32_t transfer = b ? count * b : length;
  // A last partial block is padded with zeroes in a copy, never read past the caller's data.
  std::vector<uint8_t> padded;
  const uint8_t* source = data;
  if (transfer != length) {
    padded.assign(transfer, 0);
    std::memcpy(padded.data(), data, length);
    source = padded.data();
  }
  build_request(address(), scsi::op_write6);
  request().cdb[1] = b ? 0x01 : 0x00;
  put_be(&request().cdb[2], 3, count);
  set_data(request_data_out, const_cast<uint8_t*>(source), transfer);  // data out: only read
  if (run_command() != scsi_good) {
    // The residual has the unit of count, so it is taken off before scaling: count 2, residual 1
    // and 512-byte blocks give 512 bytes written.
    if (written) *written = uint32_t(std::max<int64_t>(0, int64_t(count) - residual())) * (b ? b : 1);
    return tape_failed;
  }
  const int64_t done = std::clamp<int64_t>(int64_t(count) - residual(), 0, count);
  if (written) *written = uint32_t(std::min<int64_t>(done * (b ? b : 1), transfer));
  // A positive countdown simulates the end of the medium. It falls by the block count in fixed
  // mode and by one per call in variable mode. The data is already written when it fires, and
  // setting it to 0 makes it fire once.
  if (test_eov_ > 0) {
    test_eov_ -= b ? int64_t(count) : 1;
    if (test_eov_ <= 0) {
      test_eov_ = 0;
      add_sense_flags(scsi::sense_end_of_medium);
      return tape_end_of_medium;
    }
  }
  return (sense_flags() & scsi::sense_end_of_medium) ? tape_end_of_medium : tape_done;
}

int scsi_tape::read_blocks(uint8_t* buffer, uint32_t length, uint32_t* read) {
  std::lock_guard<std::mutex> hold(device_);
  if (read) *read = 0;
  // With option_9trk two filemarks in a row count as the end of the data. No command is sent, so
  // the outcome is set by hand to what a blank check would leave.
  if (filemark_run_ > 1 && entry_ && (entry_->options & option_9trk)) {
    set_outcome(make_last_error(scsi_blank_check, scsi::key_blank_check, 0, 0),
                scsi::sense_end_of_medium);
    return tape_blank;
  }
  if (const int r = configuration_step()) return r;
  // The previous read returned data and met a filemark; that filemark is reported now, without a
  // command and with *read at 0.
  if (state_ & filemark_pending) {
    state_ &= ~filemark_pending;
  } else {
    const uint32_t b = uint32_t(block_size());
    const uint32_t count = b ? length / b : length;
    build_request(address(), scsi::op_read6);
    request().cdb[1] = b ? 0x01 : 0x00;
    put_be(&request().cdb[2], 3, count);
    set_data(request_data_in, buffer, b ? count * b : length);
    const int r = run_command();
    if (r != scsi_good) return r == scsi_blank_check ? tape_blank : tape_failed;
    // A record longer than asked for leaves a negative residual: only the buffer's worth was
    // delivered, and the truncated block is a failure, not a longer read.
    if (residual() < 0) {
      if (read) *read = request().data_length;
      return tape_failed;
    }
    // In variable mode a 100-byte record read with length 1000 leaves residual 900, so got is 100.
    // In fixed mode count 4 and residual 3 give one block.
    const int64_t blocks = std::clamp<int64_t>(int64_t(count) - residual(), 0, count);
    const uint32_t got = uint32_t(blocks * (b ? b : 1));
    if (read) *read = got;
    if (!(sense_flags() & scsi::sense_filemark)) {
      filemark_run_ = 0;
      return tape_done;
    }
    if (got > 0) {
      state_ |= filemark_pending;  // the data now, the filemark at the next call
      filemark_run_ = 0;
      return tape_done;
    }
  }
  // Reached by a filemark without data, whether just read or held back, so consecutive ones add
  // up.
  ++filemark_run_;
  return tape_end_of_medium;
}

int scsi_tape::write_filemarks(uint32_t count) {
  std::lock_guard<std::mutex> hold(device_);
  if (const int r = configuration_step()) return r;
  build_request(address(), scsi::op_write_filemarks);
  put_be(&request().cdb[2], 3, count);
  return run_command() == scsi_good ? tape_done : tape_failed;
}

int scsi_tape::rewind(bool immediate) {
  if (const int r = simple(scsi::op_rewind, immediate ? 0x01 : 0x00, 0)) return r;
  if (!immediate) {
    // The drive answers at once; wait until it reports ready, but not for ever.
    const auto limit = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(scsi::no_timeout_ms);
    while (!(test_unit_ready() & unit_ready)) {
      if (std::chrono::steady_clock::now() > limit) return tape_failed;
      std::this_thread::sleep_for(std::chrono::milliseconds(rewind_poll_ms));
    }
  }
  // The position has changed, so a held-back filemark no longer applies, and the configuration is
  // sent again before the next transfer.
  state_ &= ~filemark_pending;
  state_ |= config_pending;
  return tape_done;
}

int scsi_tape::load(bool immediate) {
  if (const int r = simple(scsi::op_load_unload, immediate ? 0x01 : 0x00, 0x01)) return r;
  state_ |= config_pending;
  return tape_done;
}

int scsi_tape::unload(bool immediate) {
  if (const int r = simple(scsi::op_load_unload, immediate ? 0x01 : 0x00, 0x00)) return r;
  state_ |= config_pending;
  return tape_done;
}

int scsi_tape::retension() { return simple(scsi::op_load_unload, 0, 0x03); }
int scsi_tape::format() { return simple(scsi::op_format_medium, 0, 0); }
int scsi_tape::erase_long(bool flag) { return simple(scsi::op_erase, flag ? 0x11 : 0x01, 0); }
int scsi_tape::erase_short(bool flag) { return simple(scsi::op_erase, flag ? 0x10 : 0x00, 0); }

int scsi_tape::locate(uint32_t block) {
  if (!entry_ready()) return tape_not_possible;
  build_request(address(), scsi::op_locate10);
  put_be(&request().cdb[3], 4, block);
  // If LOCATE fails, SEEK BLOCK is tried; its address field has three bytes from byte 2, not four
  // from byte 3.
  if (run_command() == scsi_good) return tape_done;
  build_request(address(), scsi::op_seek_block);
  put_be(&request().cdb[2], 3, block);
  return run_command() == scsi_good ? tape_done : tape_failed;
}

int scsi_tape::space(uint8_t code, int32_t count, int32_t* spaced, bool report_filemark) {
  build_request(address(), scsi::op_space);
  request().cdb[1] = code;
  put_be(&request().cdb[2], 3, count);
  const int r = run_command();
  // Set after a failure too: 5 asked for with residual 2 means 3 were passed.
  if (spaced) *spaced = count - residual();
  if (r == scsi_blank_check) return tape_blank;
  if (r != scsi_good) return tape_failed;
  if (report_filemark && (sense_flags() & scsi::sense_filemark)) return tape_filemark;
  return (sense_flags() & scsi::sense_end_of_medium) ? tape_end_of_medium : tape_done;
}

int scsi_tape::space_blocks(int32_t count, int32_t* spaced) {
  if (!entry_ready()) return tape_not_possible;
  if (count < 0 && (entry_->options & option_bks)) return tape_not_possible;
  return space(0x00, count, spaced, true);
}

int scsi_tape::space_filemarks(int32_t count, int32_t* spaced) {
  if (!entry_ready()) return tape_not_possible;
  if (count < 0 && (entry_->options & option_bks)) return tape_not_possible;
  const int r = space(0x01, count, spaced, false);
  // run_command has cleared the counter; a good result starts it at 1, so one more filemark read
  // makes a run of 2.
  if ((last_error() & 0xFF) == scsi_good) filemark_run_ = 1;
  return r;
}

int scsi_tape::space_filemark_run(int32_t n) {
  if (!entry_ready()) return tape_not_possible;
  if (n < 1) return tape_not_possible;
  if (entry_->options & option_alts) return space_filemark_run_by_steps(n);
  return space(0x02, n, nullptr, false);
}

int scsi_tape::space_to_end_of_data() {
  if (!entry_ready()) return tape_not_possible;
  if (entry_->options & option_alts) return space_to_end_of_data_by_steps();
  build_request(address(), scsi::op_space);
  request().cdb[1] = 0x03;
  const int r = run_command();
  return r == scsi_good || r == scsi_blank_check ? tape_done : tape_failed;
}

// Looks for n filemarks with no block between them. With n = 3, one filemark is passed, m becomes
// 2, and two single-block spaces that both stop at a filemark finish the search. If a block is
// passed instead, the search starts over at the next filemark; another outcome is returned as it
// is.
int scsi_tape::space_filemark_run_by_steps(int32_t n) {
  for (;;) {
    if (const int r = space_filemarks(1, nullptr)) return r;
    if (n == 1) return tape_done;
    int32_t m = n - 1;
    for (;;) {
      const int r = space_blocks(1, nullptr);
      if (r == tape_filemark) {
        if (--m == 0) return tape_done;
        continue;
      }
      if (r != tape_done) return r;
      break;  // a data block follows: look for the run again
    }
  }
}

int scsi_tape::space_to_end_of_data_by_steps() {
  // The return value is dropped because running out of data before the count is used up is the
  // expected end; the result in last_error decides, with blank check as arrival.
  space_filemarks(largest_space_count, nullptr);
  const int code = int(last_error() & 0xFF);
  return code == scsi_good || code == scsi_blank_check ? tape_done : tape_failed;
}

int scsi_tape::log_page(uint8_t page, uint8_t* buffer, uint32_t length, uint32_t* transferred) {
  if (const int r = configuration_step()) return r;
  build_request(address(), scsi::op_log_sense);
  request().cdb[2] = uint8_t(page | 0x40);
  put_be(&request().cdb[7], 2, std::min<uint32_t>(length, 0xFFFF));
  set_data(request_data_in, buffer, length);
  // Cleared here because execute_in does not go through run_command.
  filemark_run_ = 0;
  return execute_in(scsi_infinite, transferred) == scsi_good ? tape_done : tape_failed;
}

int scsi_tape::read_position(uint8_t* buffer, uint32_t length, uint32_t* out_length) {
  if (const int r = configuration_step()) return r;
  build_request(address(), scsi::op_read_position);
  set_data(request_data_in, buffer, length);
  // The fallback asks for the block address and puts its three bytes where a short READ POSITION
  // reply has the low bytes of the block number, 5 to 7, so callers read one layout in both cases.
  if (run_command() != scsi_good) {
    uint8_t address_bytes[3] = {};
    build_request(address(), scsi::op_request_block_address);
    request().cdb[4] = 0x03;
    set_data(request_data_in, address_bytes, sizeof address_bytes);
    if (run_command() != scsi_good) return tape_failed;
    if (length < 8) return tape_failed;
    std::memset(buffer, 0, length);
    buffer[5] = address_bytes[0] & 0x0F;
    buffer[6] = address_bytes[1];
    buffer[7] = address_bytes[2];
  }
  if (out_length) *out_length = 8;
  return tape_done;
}

int scsi_tape::set_density(bool high) {
  if (!entry_ready()) return tape_not_possible;
  const char* wanted = high ? "High density" : "Low density";
  for (const auto& config : entry_->configs) {
    if (config.name != wanted) continue;
    filemark_run_ = 0;
    return mode_select(config.paged ? 0x10 : 0x00, config.mode_select.data(),
                       uint32_t(config.mode_select.size()));
  }
  return tape_not_possible;
}

int scsi_tape::load_slot(uint8_t byte1, uint8_t slot) {
  if (const int r = configuration_step()) return r;
  // The first letter of the vendor text selects the command: MOVE MEDIUM after an unload whose
  // result is not checked, or the other opcode with the slot in byte 4.
  const bool by_move = !entry_->vendor.empty() && entry_->vendor[0] == 'L';
  if (by_move) unload(false);
  int r = scsi_good;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (by_move) {
      build_request(address(), scsi::op_move_medium);
      request().cdb[1] = 0x40;
      request().cdb[5] = slot;
    } else {
      build_request(address(), scsi::op_request_block_address);
      request().cdb[1] = byte1;
      request().cdb[4] = slot;
    }
    r = run_command();
    if (r == scsi_good) break;
  }
  return r == scsi_good ? tape_done : tape_failed;
}

int scsi_tape::changer_unload(int slot, bool invert) {
  if (!entry_ || entry_->changer_name.empty() || !changer_ || !changer_->attached() ||
      changer_->entry()->name != entry_->changer_name)
    return tape_not_possible;
  const int r = changer_->move_drive_to_slot(entry_->changer_unit, slot, invert);
  // move_slot_full is returned before anything has moved, so the remembered slot still holds.
  // After the other results the drive is empty or its content uncertain.
  if (r != move_slot_full) current_slot_ = -1;
  return r;
}

int scsi_tape::changer_load(int slot, bool invert) {
  if (!entry_ || entry_->changer_name.empty() || !changer_ || !changer_->attached() ||
      changer_->entry()->name != entry_->changer_name)
    return tape_not_possible;
  const int r = changer_->move_slot_to_drive(entry_->changer_unit, slot, invert);
  if (r == move_done) current_slot_ = slot;
  return r;
}

int scsi_tape::select_partition(uint8_t partition) {
  uint8_t mode[partition_buffer] = {};
  uint32_t got = 0;
  if (mode_sense(page_device_configuration, mode, sizeof mode, &got) != scsi_good) return -1;
  // Byte 12 starts the page when a 4-byte header and one 8-byte block descriptor precede it; the
  // code test checks for that layout.
  if (got < 16 || (mode[12] & 0x3F) != page_device_configuration) return -1;
  const uint32_t length = uint32_t(mode[13]) + 14;
  if (length > got) return -1;  // the page must have come back whole
  // MODE SELECT expects a zero mode data length, and the write-protect bit below has a meaning
  // only in a MODE SENSE reply.
  mode[0] = mode[1] = 0;
  mode[2] &= 0x7F;
  mode[9] = mode[10] = mode[11] = 0;
  mode[14] = 0x40;  // change the active partition
  mode[15] = partition;
  return mode_select(0x10, mode, length) == scsi_good ? 0 : -1;
}

}  // namespace qr

namespace qr {

int scsi_tape::read_retry(uint8_t* buffer, uint32_t length, uint32_t* read) {
  int r = tape_end_of_medium;
  // read_blocks reports a filemark as tape_end_of_medium, so repeating steps over filemarks ahead
  // of the data, up to ten reads in all.
  for (int i = 0; i < read_tries && r == tape_end_of_medium; ++i) r = read_blocks(buffer, length, read);
  return r;
}

int scsi_tape::detect_block_size(uint32_t limit) {
  if (!entry_ || !(test_unit_ready() & unit_ready) || limit == 0) return 1;
  std::vector<uint8_t> buffer(limit);
  const int kept = entry_->block_size;
  auto use_size = [this](int size) {
    entry_->block_size = size;
    state_ |= config_pending;
  };
  use_size(0);
  rewind(false);
  int found = -1;  // -1: nothing found
  uint32_t first = 0;
  if (read_retry(buffer.data(), limit, &first) == tape_done) {
    int last = tape_done;
    int confirmed = 0;
    // Up to 25 more records must match the first one's length. Blank tape may cut this short, so a
    // tape with three equal records still gives a size.
    for (; confirmed < confirming_reads; ++confirmed) {
      uint32_t n = 0;
      last = read_retry(buffer.data(), limit, &n);
      if (last != tape_done || (n != 0 && n != first)) break;
    }
    if (valid_block_size(first) && (confirmed == confirming_reads || last == tape_blank)) {
      found = int(first);
    } else if (last == tape_done) {
      // Records can be read, but their lengths differ or are not a valid block size, so variable
      // mode is chosen.
      found = 0;
    }
  } else if (limit >= smallest_block) {
    // The variable read gave no data, so fixed sizes are tried upwards, each from the start of the
    // tape. The last of a run of hits wins: if 1024 and 2048 work and 4096 fails, found is 2048.
    for (uint32_t size = smallest_block; size <= std::min(limit, largest_block); size *= 2) {
      use_size(int(size));
      rewind(false);
      uint32_t n = 0;
      if (read_blocks(buffer.data(), size, &n) == tape_done && n == size) {
        found = int(size);
      } else if (found >= 0) {
        break;
      }
    }
  }
  // Restores the former size if nothing was found, and marks the configuration pending to replace
  // the last trial size in the drive.
  use_size(found >= 0 ? found : kept);
  rewind(false);
  return found >= 0 ? 0 : 1;
}

scsi_changer* scsi_tape::changer() {
  if (!entry_ || entry_->changer_name.empty()) return nullptr;
  if (changer_ && changer_->attached() && changer_->entry()->name == entry_->changer_name)
    return changer_;
  for (auto& c : tables_.matched().changers()) {
    if (c.name != entry_->changer_name) continue;
    if (entry_->changer_unit >= 0 && entry_->changer_unit < changer_drive_slots)
      c.drive_addresses[size_t(entry_->changer_unit)] = entry_->address;
    own_changer_ = std::make_unique<scsi_changer>();
    if (own_changer_->attach(&c) != 0) {
      own_changer_.reset();
      return nullptr;
    }
    changer_ = own_changer_.get();
    return changer_;
  }
  return nullptr;
}

int scsi_tape::source_slot() {
  scsi_changer* c = changer();
  if (!c) return -1;
  c->read_element_status();
  const auto& drives = c->element_list(element_drive);
  const auto& slots = c->element_list(element_storage);
  const int unit = entry_->changer_unit;
  if (unit >= 0 && size_t(unit) < drives.size() && !slots.empty()) {
    const changer_element& d = drives[size_t(unit)];
    const int32_t first = slots.front().address;
    // The changer's own record is preferred: source 1005 with slots from 1000 gives 5. A source
    // outside storage, such as a port, is passed over.
    if (d.full && d.source_valid && d.source >= first && d.source < first + int32_t(slots.size()))
      return d.source - first;
  }
  // Without a usable source, a ready drive still means a loaded tape. Its slot is then the
  // remembered one, else the first empty slot as the best guess.
  if (!(test_unit_ready() & unit_ready)) return -1;
  if (current_slot_ != -1) return current_slot_;
  for (size_t i = 0; i < slots.size(); ++i)
    if (!slots[i].full) return int(i);
  return -1;
}

}  // namespace qr
