#pragma once
// The results of the tape stream and the status word it keeps for the device layer.

#include <cstdint>

namespace qr {

// Results of write, read and the block moves behind them.
enum stream_result : int {
  stream_ok = 0,
  stream_failed = 1,
  stream_media_changed = 2,  // done; the set went on on a medium the changer loaded
  stream_end = 3,            // reading: end of the set's data; inside writing: early warning
  stream_needs_medium = 4,   // end of medium: the user must load the next one
};

// Results of prepare.
enum prepare_result : int {
  prepare_ok = 0,
  prepare_not_reserved = 1,
  prepare_no_medium = 2,
  prepare_set_not_found = 3,
  prepare_open_failed = 4,
  prepare_append_failed = 5,
  prepare_bad_mode = 6,
  prepare_writing_failed = 7,
};

// Results of load_next_medium.
enum load_result : int { load_ready = 0, load_from_changer = 2, load_needs_user = 3 };

// Results of seek.
enum seek_result : int { seek_ok = 0, seek_not_reading = 1, seek_behind = 2, seek_end = 3,
                         seek_positioning_failed = 4 };

// Results of continue_read and next_set beside ok and failed.
inline constexpr int continue_wrong_medium = 2;
inline constexpr int next_set_none = 2;

enum stream_mode : int { mode_none = 0, mode_read = 1, mode_write = 2, mode_inquiry = 3 };

// Status bits.
enum tape_status_bit : uint32_t {
  status_current_set = 0x0001,
  status_legacy = 0x0002,
  status_compressed = 0x0004,
  status_enciphered = 0x0008,
  status_archive = 0x0020,
  status_ansi_ebcdic = 0x0040,
  status_ansi_ascii = 0x0080,
  status_write_protected = 0x0100,
  status_ready = 0x0200,
  status_in_call = 0x1000,
  status_loading = 0x2000,
  status_continuation = 0x4000,
  // The medium's first read found nothing recorded: the tape is blank, not merely without a
  // set header of ours.
  status_blank = 0x8000,
};

}  // namespace qr
