/*
 * Takes a drive from reservation through loading and identifying a medium to the point where a set
 * can be read, written or inspected, and closes it by mode. prepare drives the sequence: it
 * reserves the drive if needed, calls load_next_medium, reads the first block with fast_tape_id or
 * the slower identify, positions the tape and sets mode_. What is known of the medium lives in
 * status_, current_header_ and header_known_, which check_medium and eject invalidate. Calls that
 * move the tape on request are refused unless the drive's ring is off.
 */
#include "devices/tape/tape_stream.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "devices/scsi/scsi_bytes.h"
#include "devices/tape/tape_log.h"
#include "devices/tape/tape_waits.h"

namespace qr {
namespace {

constexpr uint32_t largest_probe = 65536;
// The fields before the set record (length, tag and kind) take 44 bytes; adding the 148-byte
// record gives the 192 below.
constexpr uint32_t smallest_header = 44;
constexpr uint32_t header_with_record = 192;  // a block holding the record's names and time

std::string created_text(int32_t t) {
  const time_t when = t;
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

tape_stream::tape_stream() = default;

tape_stream::~tape_stream() {
  // Reading ahead has to end before the drive is released, since the ring may still be using it.
  if (drive_.mode() == buffered_reading) drive_.stop_reading();
  // A stream that goes away leaves no drive locked behind it.
  release_drive();
}

int tape_stream::parse_open_string(const std::string& text) {
  return parse_open_text(text, request_) ? 1 : 0;
}

int tape_stream::parse_mode(const std::string& text, int* mode) {
  // The parser works on copies, so a text that names no mode leaves the request's append flag and
  // set number untouched.
  bool append = request_.append;
  int set = request_.set_number;
  const int m = parse_mode_text(text, append, set);
  if (m == 0) return 0;
  request_.append = append;
  request_.set_number = set;
  if (mode) *mode = m;
  return 1;
}

void tape_stream::set_threading(const std::string& value) {
  if (strcasecmp(value.c_str(), "on") == 0 || strcasecmp(value.c_str(), "yes") == 0)
    threaded_ = true;
  else if (strcasecmp(value.c_str(), "off") == 0 || strcasecmp(value.c_str(), "no") == 0)
    threaded_ = false;
}

// Looks for the requested name among the drives first and among the changers second, then reserves
// the drive before selecting it. entry_ and reserved_ are set only once the reservation has
// succeeded.
int tape_stream::reserve_drive() {
  tape_log(1, "Enter reserve drive");
  if (drive_.load_tables() == 0 && drive_.tables().matched().drives().empty()) {
    tape_log(1, "InitializeDrives failed - no drives found");
    return 0;
  }
  tape_log(1, "InitializeDrives done");
  auto& drives = drive_.tables().matched().drives();
  if (drives.empty()) {
    tape_log(1, "No tape drives found");
    return 0;
  }
  tape_drive_entry* found = nullptr;
  for (auto& d : drives) {
    tape_log(1, "Found %s", d.name.c_str());
    // An empty request takes the first drive. The loop runs on after a match so that the log lists
    // every drive.
    if (!found && (request_.drive.empty() || strcasecmp(d.name.c_str(), request_.drive.c_str()) == 0))
      found = &d;
  }
  if (!found) {
    // A changer's name takes the first of its drives that no other process holds.
    for (auto& d : drives) {
      if (strcasecmp(d.changer_name.c_str(), request_.drive.c_str()) != 0) continue;
      if (drive_.reservation_state(scsi_address(d.address)) == 1) continue;
      found = &d;
      break;
    }
  }
  if (!found) {
    tape_log(1, "Drive not found failure");
    return 0;
  }
  tape_log(1, "Requested drive found");
  if (drive_.reserve(scsi_address(found->address)) != 0) {
    tape_log(1, "Lock failure on device");
    return 0;
  }
  tape_log(1, "Requested drive locked");
  entry_ = found;
  drive_.select(found);
  slots_from_changer_ = drive_.changer() && request_.slots.empty();
  // With a tape ready in the drive the list stays empty, and load_next_medium then uses that tape
  // instead of moving one from the changer.
  if (slots_from_changer_ && !(drive_.test_unit_ready() & unit_ready)) build_slots_from_changer();
  reserved_ = true;
  return 1;
}

void tape_stream::build_slots_from_changer() {
  scsi_changer* c = drive_.changer();
  request_.slots.clear();
  c->read_element_status();
  const auto& slots = c->element_list(element_storage);
  const auto used = [this](int slot) {
    return std::find(used_slots_.begin(), used_slots_.end(), slot) != used_slots_.end();
  };
  // Joins neighbouring full, unused slots into one range. With slots 0 to 2 full, 3 empty and 4
  // full, it adds {0, 2, 0} and {4, 0, 4}; a second value of 0 marks a single slot.
  for (size_t i = 0; i < slots.size();) {
    if (!slots[i].full || used(int(i))) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end + 1 < slots.size() && slots[end + 1].full && !used(int(end + 1))) ++end;
    request_.slots.add({int(i), end > i ? int(end) : 0, int(i)});
    i = end + 1;
  }
}

int tape_stream::release_drive() {
  if (reserved_ && entry_) drive_.release(scsi_address(entry_->address));
  // Clearing the flag makes a repeated release harmless, such as the destructor's after an
  // explicit one.
  reserved_ = false;
  return 0;
}

uint32_t tape_stream::header_block_size() const {
  const uint32_t b = uint32_t(drive_.block_size());
  if (b == 0) return set_header_size;
  // Rounds up to whole drive blocks, because a fixed-block drive transfers nothing smaller: block
  // size 1024 gives 1024, and 256 gives 512.
  return (set_header_size + b - 1) / b * b;
}

uint32_t tape_stream::drive_blocks_per_data_block() const {
  const uint32_t b = uint32_t(drive_.block_size());
  // In variable mode a 32 KiB data block is one tape block; with a fixed size of 512 it is 64 of
  // them.
  return b == 0 ? 1 : tape_block_bytes / b;
}

// Every failure after the reservation returns with the drive still reserved, so release_drive or
// the destructor has to give it up. mode_ keeps a new value only when the set was opened or
// writing was started.
int tape_stream::prepare(int mode) {
  medium_refused_ = false;
  if (!reserved_) {
    if (!reserve_drive()) {
      tape_log(1, "Reserve drive failed");
      return prepare_not_reserved;
    }
    reserved_by_prepare = true;
  }
  // A zero count makes the next load the first one again, which starts at the head of the slot
  // list and may accept a tape already in the drive.
  load_count_ = 0;
  slot_in_drive_ = 0;
  used_slots_.clear();
  // The changer's slots as they are now: tapes put into it since the drive was reserved
  // (while the user was asked for one) are found, and taken ones are not tried again.
  if (slots_from_changer_ && !(drive_.test_unit_ready() & unit_ready)) build_slots_from_changer();
  if (load_next_medium() == load_needs_user) {
    tape_log(1, "Load next media failure");
    return prepare_no_medium;
  }
  tape_log(1, "Load media successful");
  tape_alert_check();
  // Probing an unknown tape can change the entry's block size. A set written from the start of the
  // tape goes back to this value, while an appended one stays with the size in force.
  remembered_block_size_ = entry_->block_size;
  const bool known = fast_tape_id() == 0;
  if (block_.empty()) block_.resize(tape_block_bytes);
  fill_ = cursor_ = limit_ = 0;
  if (!known) {
    drive_.detect_block_size(largest_probe);
    identify();
    drive_.rewind(false);
  }
  locate_supported_ = (drive_.options() & option_qfa) != 0;
  header_written_ = false;
  continuation_pending_ = false;
  closed_media_bytes_ = -1;
  delivered_ = 0;
  medium_base_ = 0;
  write_position_ = 0;

  if (mode == mode_read) {
    start_block_ = 0;
    end_of_data_ = false;
    if (request_.set_number > 1) {
      // Each earlier set accounts for two filemarks, so set 3 starts behind 4.
      const int32_t want = 2 * request_.set_number - 2;
      int32_t spaced = 0;
      const int r = drive_.space_filemarks(want, &spaced);
      // An end-of-medium result is accepted as long as all the filemarks were passed; a short
      // count means the set is not there.
      if ((r != tape_done && r != tape_end_of_medium) || spaced != want) {
        tape_log(1, "Space to requested file failed");
        return prepare_set_not_found;
      }
      start_block_ = read_start_block();
      // The header fast_tape_id read belongs to the first block of the medium, not to the set just
      // spaced to.
      fast_id_done_ = false;
    }
    mode_ = mode_read;
    if (!((status_ & status_legacy) ? open_foreign_read() : open_set_for_reading())) {
      mode_ = mode_none;
      return prepare_open_failed;
    }
  } else if (mode == mode_write) {
    if (request_.append) {
      // Each set on the medium ends with two filemarks; counting them on the way tells the
      // number the new set gets, whatever the catalogue knows of this tape.
      sets_on_medium_ = 0;
      // A round that passes fewer than two filemarks ends the count: with two sets on the tape the
      // rounds yield 2, 2 and 0, and the count is 2.
      for (int32_t spaced = 2; spaced == 2;) {
        spaced = 0;
        drive_.space_filemarks(2, &spaced);
        if (spaced == 2) ++sets_on_medium_;
      }
      if (drive_.space_to_end_of_data() != tape_done) {
        tape_log(1, "Space to EOD failed");
        return prepare_append_failed;
      }
    } else if (entry_->block_size != remembered_block_size_) {
      entry_->block_size = remembered_block_size_;
      drive_.rewind(false);
    }
    // A fixed block size must divide the 32 KiB data blocks, or they would not fit whole.
    const int b = drive_.block_size();
    // The test for 0 comes first because variable mode has no size to divide by. A size of 512
    // passes (64 blocks), while 10240 leaves a remainder of 2048 and is refused.
    if ((b != 0 && tape_block_bytes % uint32_t(b) != 0) ||
        drive_.start_writing(tape_block_bytes, threaded_) != 0) {
      tape_log(1, "InitWriting failed");
      return prepare_writing_failed;
    }
    limit_ = tape_block_bytes;
    tape_log(1, "InitWriting done");
    mode_ = mode_write;
  } else if (mode == mode_inquiry) {
    mode_ = mode_inquiry;
  } else {
    return prepare_bad_mode;
  }
  tape_log(1, "Prepare drive - successful");
  return prepare_ok;
}

int64_t tape_stream::read_start_block() {
  uint8_t position[20] = {};
  uint32_t n = 0;
  if (drive_.read_position(position, sizeof position, &n) != tape_done) return -1;
  // Bytes 4 to 7 of the short position data hold the first block's number, most significant byte
  // first.
  return int64_t(get_ube(position + 4, 4));
}

// Tests before it pauses, so 0 seconds still gives one test, and 30 gives up to 31 tests with 30
// pauses between them.
bool tape_stream::wait_ready(int seconds) {
  for (int waited = 0;; ++waited) {
    if (drive_.test_unit_ready() & unit_ready) return true;
    if (waited >= seconds) break;
    tape_sleep(1000);
  }
  tape_log(1, "Wait ready timeout failure");
  return false;
}

// Takes the next slot's tape through the changer, or falls back to without_changer. That fallback
// accepts a tape in the drive only on the first load; later the drive may still hold the medium
// the set has just left, so the user is asked at once.
int tape_stream::load_next_medium() {
  ++load_count_;
  status_ |= status_loading;
  const bool first = load_count_ == 1;
  auto without_changer = [&] {
    const int r = first && wait_ready(ready_wait_seconds) ? load_ready : load_needs_user;
    status_ &= ~uint32_t(status_loading);
    return r;
  };
  if (request_.slots.empty() || !drive_.changer()) return without_changer();
  int wanted;
  if (first) {
    wanted = request_.slots.start();
  } else {
    // The slot has to be read before step() moves on, since it is where the finished tape goes
    // back.
    const int taken = request_.slots.current();
    if (taken >= 0) drive_.changer_unload(taken, false);
    wanted = request_.slots.step();
  }
  if (wanted < 0) return without_changer();
  tape_log(1, "Attempting to load slot %d", wanted + 1);
  const int in_drive = drive_.source_slot();
  bool already = false;
  if (in_drive == wanted) {
    slot_in_drive_ = wanted + 1;
    already = true;
  } else if (in_drive >= 0) {
    // A tape from another slot goes back to its own place first, because the drive must be empty
    // for the load.
    drive_.changer_unload(in_drive, false);
  }
  if (!(first && already)) {
    const int r = drive_.changer_load(wanted, false);
    if (r != 0) {
      tape_log(1, "Slot to Drive failed - %d", r);
      return without_changer();
    }
  }
  if (!wait_ready(ready_wait_seconds)) return without_changer();
  status_ &= ~uint32_t(status_loading);
  // Recorded only once the drive is ready; build_slots_from_changer leaves these slots out when it
  // rebuilds the list.
  used_slots_.push_back(wanted);
  return load_from_changer;
}

bool tape_stream::read_header_block(tape_set_header& out, bool* filemark, bool* blank) {
  std::vector<uint8_t> block(std::max(header_block_size(), uint32_t(set_header_size)));
  uint32_t n = 0;
  const int r = drive_.read_blocks(block.data(), uint32_t(block.size()), &n);
  if (filemark) *filemark = r == tape_end_of_medium;
  // Blank means that the read met unrecorded tape before any data; a block that is merely not a
  // header does not count.
  if (blank) *blank = r == tape_blank && n == 0;
  if (r != tape_done || n < smallest_header) return false;
  // A block shorter than the header reads as if zero-filled.
  out = tape_set_header::from_block(block.data(), n);
  return true;
}

// Tries the first block with the block size already set, which spares prepare the size detection
// when it succeeds. The tape then stands behind the header, as no rewind follows; a return of 1
// sends prepare to detect_block_size and identify.
int tape_stream::fast_tape_id() {
  drive_.rewind(false);
  tape_log(2, "Doing direct read");
  std::vector<uint8_t> block(std::max(header_block_size(), uint32_t(set_header_size)));
  uint32_t n = 0;
  const int r = drive_.read_blocks(block.data(), uint32_t(block.size()), &n);
  if (r != tape_done || n < std::min<uint32_t>(header_block_size(), set_header_size)) {
    tape_log(1, "Fast tape id - read error");
    return 1;
  }
  const tape_set_header h = tape_set_header::from_block(block.data(), n);
  if (n < smallest_header || n > largest_probe || !h.is_set_header()) {
    tape_log(1, "Fast tape id - not QK7 format");
    return 1;
  }
  current_header_ = h;
  if (n >= header_with_record)
    tape_log(1, "Found tape (%08x) created %s", h.set_id(), created_text(h.created()).c_str());
  status_ = (status_ | status_current_set) & ~uint32_t(status_legacy | status_blank);
  if (h.kind_is(kind_continuation)) status_ |= status_continuation;
  else status_ &= ~uint32_t(status_continuation);
  header_known_ = true;
  fast_id_done_ = true;
  take_drive_state();
  return 0;
}

void tape_stream::identify() {
  status_ &= ~uint32_t(status_current_set | status_legacy | status_archive | status_ansi_ebcdic |
                       status_ansi_ascii | status_blank);
  drive_.rewind(false);
  tape_set_header h;
  bool blank = false;
  if (read_header_block(h, nullptr, &blank) && h.is_set_header()) {
    status_ |= status_current_set;
    current_header_ = h;
    header_known_ = true;
    if (h.kind_is(kind_continuation)) status_ |= status_continuation;
    else status_ &= ~uint32_t(status_continuation);
  }
  if (blank) status_ |= status_blank;
  // Leaves the tape at its start, whether or not a header was found.
  drive_.rewind(false);
  take_drive_state();
}

void tape_stream::take_drive_state() {
  const int unit = drive_.test_unit_ready();
  status_ &= ~uint32_t(status_write_protected | status_ready);
  if (unit & unit_write_protected) status_ |= status_write_protected;
  if (unit & unit_ready) status_ |= status_ready;
}

int tape_stream::check_medium() {
  // A unit attention can mean that the tape was changed, so even a ready drive then loses its
  // remembered header and status.
  if ((drive_.test_unit_ready() & unit_ready) && !drive_.unit_attention_seen()) return 0;
  header_known_ = false;
  status_ = 0;
  return 1;
}

uint32_t tape_stream::refresh_status() {
  // While the ring moves blocks its worker may be sending a command: another one now would
  // share the drive's request block. The medium in use is known.
  if (drive_.mode() != buffered_off) return status_;
  // An unknown header goes straight to identify; a known one is read again only when check_medium
  // has just discarded it.
  if (!header_known_ || check_medium() == 1) identify();
  return status_;
}

void tape_stream::tape_alert_check() {
  uint8_t flags[64] = {};
  int n = 0;
  // Alerts are only logged: a drive that cannot deliver them changes nothing for the caller.
  if (drive_.read_tape_alerts(flags, sizeof flags, &n) != scsi_good) return;
  for (int i = 1; i < n && i < 64; ++i)
    if (flags[i]) tape_log(1, "TapeAlert flag %d set", i);
}

void tape_stream::return_medium() {
  if (request_.slots.empty() || !drive_.changer()) return;
  const int from = drive_.source_slot();
  // slot_in_drive_ is 1-based and names a wanted tape that was already in the drive when it was
  // asked for: with 5 there, a tape from slot 4 stays in. At 0 nothing matches, and the tape goes
  // back.
  if (from >= 0 && from + 1 != slot_in_drive_) drive_.changer_unload(from, false);
}

// Moving the tape is refused while the ring moves blocks: the set would lose its place and
// the commands would share the drive's request block with the worker's.
int tape_stream::rewind() {
  return drive_.mode() == buffered_off && drive_.rewind(false) == tape_done ? 0 : 1;
}
int tape_stream::retension() {
  return drive_.mode() == buffered_off && drive_.retension() == tape_done ? 0 : 1;
}
int tape_stream::erase() {
  return drive_.mode() == buffered_off && drive_.erase_long(false) == tape_done ? 0 : 1;
}

int tape_stream::eject() {
  if (drive_.mode() != buffered_off) return 1;
  // Forgotten even if the unload fails, so the next status request identifies the medium afresh.
  header_known_ = false;
  return drive_.unload(false) == tape_done ? 0 : 1;
}

int tape_stream::close_by_mode(bool eject_medium) {
  int r = 1;
  switch (mode_) {
    case mode_read: r = close_read(eject_medium); break;
    case mode_write: r = close_write(eject_medium); break;
    case mode_inquiry: r = close_inquiry(eject_medium); break;
    default: break;
  }
  // A set waiting for its next medium is still open and keeps its header; after any other result
  // the next status request reads the tape again.
  if (r != stream_needs_medium) header_known_ = false;
  return r;
}

int tape_stream::close_inquiry(bool eject_medium) {
  mode_ = mode_none;
  tape_alert_check();
  // A failed eject does not fail the close, which returns 0 either way.
  if (eject_medium) eject();
  return 0;
}

}  // namespace qr
