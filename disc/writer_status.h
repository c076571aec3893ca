#pragma once
// What a writer tells its caller: the notices of a running write or erase, the write-error
// numbers, and the details of the last failure.

#include <cstdint>
#include <string>

#include "disc/data_source.h"
#include "disc/drive_errors.h"

namespace qr::disc {

class CCDWriter;

// Notice codes a writer posts to its WriterStatusSink.
enum writer_notice_code : int32_t {
  notice_closing_disc = 0,
  notice_closing_session = 1,
  notice_closing_track = 2,
  notice_progress = 3,
  notice_cancelled = 4,
  notice_complete = 5,
  notice_error = 6,
  notice_erasing = 7,
  notice_erase_complete = 9,
  notice_lead_in = 10,
  notice_lead_out = 11,
  notice_preparing = 12,
  notice_empty_worker = 13,
  notice_caching = 16,
  notice_none = 17,
};

// Write-error numbers stored with the message of the failing step.
enum write_error : int32_t {
  write_error_read_buffer_init = 0,
  write_error_write_buffer_init = 1,
  write_error_drive = 3,
  write_error_no_tracks = 4,
  write_error_medium = 5,
  write_error_none = 6,
  write_error_read_buffer = 7,
  write_error_write_mode = 8,
  write_error_cd_text = 9,
  write_error_sub_channels = 10,
  write_error_track_type = 11,
  write_error_multisession = 12,
};

struct WriterNotice {
  int32_t code = notice_none;
  int32_t track_number = 0;
  int32_t track_count = 0;
  uint32_t current = 0;
  uint32_t total = 0;
  CCDWriter* writer = nullptr;
};

class WriterStatusSink {
 public:
  virtual ~WriterStatusSink() = default;
  virtual void OnWriterStatus(const WriterNotice& notice) = 0;
  virtual void OnCacheStatus(const cache_status& status) = 0;
};

struct WriterErrorDetails {
  static constexpr const char* no_error = "No Error Reported.";

  virtual ~WriterErrorDetails() = default;
  // The message and number return to "no error"; the drive record and notice stay.
  void Reset() {
    message = no_error;
    number = write_error_none;
  }

  std::string message = no_error;
  int32_t number = write_error_none;
  DriveErrorRecord drive;
  WriterNotice notice;
};

}  // namespace qr::disc
