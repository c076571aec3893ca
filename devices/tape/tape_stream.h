#pragma once
// The tape stream: one backup set as a byte stream on a tape drive. It finds and reserves the
// drive named in the open text, loads media from a changer's slot list or waits for the
// user's tape, writes and reads the set header, carries the data in 32 KiB blocks through
// the drive's ring, spans a set over several media with end-of-medium trailers and
// continuation headers, appends sets behind the last one, and positions within a set.
//
// Tape layout of one set: header "Begin set", data blocks, filemark, trailer "End set",
// filemark; set n starts behind 2n - 2 filemarks. A full medium ends with filemark,
// trailer "End media", filemark; the next starts with "Cont media".
//
// One thread drives a stream; the drive's ring may run a worker of its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/tape/open_text.h"
#include "devices/tape/scsi_drive.h"
#include "devices/tape/tape_codes.h"
#include "devices/tape/tape_set_header.h"

namespace qr {

inline constexpr uint32_t tape_block_bytes = 32768;
// Seeks nearer than this read forward instead of repositioning the tape.
inline constexpr uint64_t seek_read_forward = 0x500000;
inline constexpr int ready_wait_seconds = 30;

class tape_stream {
 public:
  tape_stream();
  virtual ~tape_stream();
  tape_stream(const tape_stream&) = delete;
  tape_stream& operator=(const tape_stream&) = delete;

  // 1 parsed, 0 failure (a slot list that yields no slot).
  int parse_open_string(const std::string& text);
  // 1 with the mode, 0 when the text names none.
  int parse_mode(const std::string& text, int* mode);
  // The job's threading switch ("on"/"yes" threaded, "off"/"no" not; anything else keeps
  // the setting, threaded at start).
  void set_threading(const std::string& value);
  bool threaded() const { return threaded_; }

  int reserve_drive();  // 1 reserved, 0 failure
  int release_drive();  // 0
  int prepare(int mode);  // a prepare_result

  virtual int write(const uint8_t* data, uint32_t length, uint32_t* count);
  virtual int read(uint8_t* buffer, uint32_t length, uint32_t* count, bool no_trailer);
  int next_media();
  int seek(uint64_t offset);
  int64_t tell() const;
  uint32_t first_queued_block(const uint8_t** buffer);
  uint32_t next_queued_block(const uint8_t** buffer);
  uint64_t queued_bytes();
  // Writing: the bytes of the set's data the media hold (those the drive wrote on the media
  // the set has finished and on the one in the drive), behind what the drive's ring and the
  // stream's own block still hold. A medium closed for a next one that never came keeps only
  // what reached it before its end marks.
  int64_t data_on_media() const;
  // The media the changer loaded by itself for the set (after the first, without asking for
  // them), also those a close loaded: the set's tapes are numbered on from them.
  int changer_loads() const { return changer_loads_; }
  int next_set();
  // `record` holds `size` bytes of a set record (its own length field says how many count).
  int write_set_header(const uint8_t* record, size_t size);
  int rewind();
  int retension();
  int eject();
  int erase();
  bool wait_ready(int seconds);
  int load_next_medium();
  int close_by_mode(bool eject_medium);
  int close_read(bool eject_medium);
  // 0 closed; 1 failed; stream_needs_medium: the medium filled with part of the set still to
  // go and no changer tape was left, so the set stays open until the caller has the next
  // medium loaded (next_media, then the continuation header) and closes again. A close while
  // that medium is still wanted gives up the rest of the set (1).
  int close_write(bool eject_medium);
  int close_inquiry(bool eject_medium);
  int continue_read();
  int continue_write();
  // Fills the status bits and, where possible, the current header from the medium's first
  // block. A stream that reads other formats too probes for them here.
  virtual void identify();
  // Opens a set of another format for reading (status_legacy); this stream reads only its
  // own sets and refuses.
  virtual bool open_foreign_read() { return false; }
  // The key of an enciphered set of another format: 0 accepted. This stream has none to
  // check and accepts.
  virtual int set_key(const void* /*key*/, size_t /*length*/) { return 0; }
  int check_medium();
  // The status word after identifying the medium when its header is not known.
  uint32_t refresh_status();

  int mode() const { return mode_; }
  uint32_t status() const { return status_; }
  bool header_known() const { return header_known_; }
  const tape_set_header& current_header() const { return current_header_; }
  const tape_set_header& written_header() const { return written_header_; }
  bool header_written() const { return header_written_; }
  bool continuation_pending() const { return continuation_pending_; }
  const open_request& request() const { return request_; }
  scsi_drive& drive() { return drive_; }
  // Appending: the sets found on the medium before the new one.
  int sets_on_medium() const { return sets_on_medium_; }
  // Asked before a set goes on on a next medium (the changer's or one the user put in), once
  // that medium is identified: the volume its header names (0: none of ours) and whether it
  // is blank. False leaves the medium unwritten and fails the write.
  void set_overwrite_check(std::function<bool(uint32_t volume, bool blank)> check) {
    overwrite_check_ = std::move(check);
  }
  int last_result = 0;        // kept by the tape API
  bool reserved_by_prepare = false;
  std::string open_text, mode_text;

 protected:
  // For a stream that reads other formats too: what identifying a medium sets.
  void set_status(uint32_t status) { status_ = status; }
  void set_current_header(const tape_set_header& h) {
    current_header_ = h;
    header_known_ = true;
  }
  // The write-protect and ready bits from the drive.
  void take_drive_state();

 private:
  int flush_block();
  int fill_block(bool no_trailer);
  int needs_next_medium_to_close();
  // The block headers and trailers go in: the entry's block size, 512 in variable mode.
  uint32_t header_block_size() const;
  uint32_t drive_blocks_per_data_block() const;
  int write_header_block(const tape_set_header& h);
  int write_trailer(const char* kind);
  int end_medium_for_writing();
  int fast_tape_id();
  // The position (short form) of the drive: its first block, -1 when it cannot tell.
  int64_t read_start_block();
  bool open_set_for_reading();
  bool read_header_block(tape_set_header& out, bool* filemark, bool* blank = nullptr);
  bool start_reading();
  void stop_reading();
  void tape_alert_check();
  void return_medium();
  void build_slots_from_changer();
  int position_in_set(uint64_t block_index);
  int discard(uint64_t bytes);

  open_request request_;
  bool threaded_ = true;
  int mode_ = mode_none;
  uint32_t status_ = 0;
  tape_set_header current_header_;
  std::function<bool(uint32_t, bool)> overwrite_check_;
  bool medium_refused_ = false;  // the check refused the medium the set was to go on on
  bool header_known_ = false;
  int load_count_ = 0;
  int changer_loads_ = 0;
  std::vector<uint8_t> block_;
  uint32_t fill_ = 0, cursor_ = 0, limit_ = 0;
  bool end_of_data_ = false;
  int64_t delivered_ = 0;      // bytes delivered to the reader since the set began; -1 unknown
  int64_t medium_base_ = 0;    // bytes of the set on the media before this one (reading)
  uint64_t write_position_ = 0;
  bool header_written_ = false;
  tape_set_header written_header_;
  bool continuation_pending_ = false;
  // While a medium closed for the next one is out: the set's bytes that reached the media.
  int64_t closed_media_bytes_ = -1;
  bool reserved_ = false;
  scsi_drive drive_;
  tape_drive_entry* entry_ = nullptr;
  int remembered_block_size_ = 0;
  int slot_in_drive_ = 0;  // 1-based; 0 none
  // The open text named no slots and the drive has a changer: the slots are its full ones.
  bool slots_from_changer_ = false;
  // The slots whose tapes the changer loaded since prepare: a set never takes them again.
  std::vector<int> used_slots_;
  bool locate_supported_ = false;
  int64_t start_block_ = -1;
  bool walking_ring_ = false;
  bool fast_id_done_ = false;
  int sets_on_medium_ = 0;
};

}  // namespace qr
