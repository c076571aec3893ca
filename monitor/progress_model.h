#pragma once
// What the progress window shows, as a function of the job's status polls: the texts of its
// fields, which parts are shown, which buttons are enabled, its caption, and what happens when
// the job ends. No window here: the window polls the service, hands each status record to
// tick(), and puts the display on screen, touching only the controls whose text changed.
//
// Times are milliseconds from the caller's steady clock: the speed is measured over spans a
// whole-second clock would round to 2 or 3 seconds; the elapsed time shows whole seconds.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "control/control_records.h"
#include "monitor/progress_clock.h"

namespace qr::monitor {

// The job's operation, as the status record's curtask gives it.
enum job_operation : int32_t {
  operation_none = -1,
  operation_backup = 1,
  operation_verify = 2,
  operation_restore = 3,
  operation_import = 4,
};

// The job's outcome, as the status record's jobComplete gives it.
enum job_outcome : int32_t {
  outcome_running = 0,
  outcome_completed = 1,
  outcome_with_errors = 2,
  outcome_restart_needed = 3,
  outcome_aborted = 4,
};

// The user's last Pause or Resume; the button logic reads it, across windows.
enum pause_request : int { pause_none = 0, pause_paused = 2, pause_resumed = 3 };

// The job-stop modes the window sends.
enum stop_mode : int32_t { stop_now = 0, stop_after_file = 1, stop_suspend = 2, stop_resume = 3 };

// What outlives one progress window.
struct progress_memory {
  int32_t shown_operation = operation_none;  // the prompts read it (import wording)
  int pause_state = pause_none;
  bool database_notice_shown = false;
};

struct progress_display {
  std::string caption;
  std::string selected_files, selected_bytes;
  std::string processed_files, processed_bytes;
  std::string skipped_files, skipped_bytes;
  std::string file, file_size, status, device, speed;
  std::string elapsed, remaining, percent;
  std::string operation_label;
  std::string disc_label, disc_percent;
  std::string close_label;
  int overall_bar = 0, disc_bar = 0;
  bool overall_bar_shown = true, remaining_label_shown = true;
  // An import counts nothing it skips: its window shows no Skipped row.
  bool skipped_shown = true;
  bool disc_shown = false, waiting_shown = false;
  bool stop_enabled = false, pause_enabled = false, resume_enabled = false;
};

struct job_end_report {
  int32_t outcome = outcome_running;
  std::string text;               // the end box's text; empty for an unknown outcome
  bool system_restart_first = false;  // outcome 3: the restart box comes first
  bool database_reminder = false;     // the program database needs a service restart
  bool notice = false;                // raise a job-end notice with `text`
  int notice_kind = 0;                // 1 an error notice
  bool close_window = false;          // no progress display was asked for: close, no box
};

class progress_model {
 public:
  // `close_when_done`: the job was started without a progress display.
  progress_model(progress_memory& memory, bool close_when_done, int disc_mode, int64_t now_ms);

  // One poll: `status` as the service gave it, the tray's disc progress mode and, while it is
  // above 0, the disc library's status. `database_restored` tells whether the restored program
  // database waits for a service restart. Returns the job's end once, when it comes.
  std::optional<job_end_report> tick(const _QR_JOBSTATUS& status, int disc_mode,
                                     const _QRCD_STATUS* disc, int64_t now_ms,
                                     const std::function<bool()>& database_restored);

  // Whether the poll has anything to do (not while paused, not after the end).
  bool polling() const { return !ended_ && !clock_.paused(); }
  bool ended() const { return ended_; }

  // Pause: the mode to send.
  stop_mode pause(int64_t now_ms);
  // Resume: the mode to send.
  stop_mode resume(int64_t now_ms);
  // Stop opens with a pause unless one holds: true when a suspend must be sent first.
  bool begin_stop(int64_t now_ms);
  // After the stop dialog: the mode to send (the job goes on, or takes the stop it was given).
  stop_mode end_stop(int64_t now_ms);

  const progress_display& display() const { return display_; }
  const std::string& task() const { return task_; }

 private:
  void reset_display(int64_t now_ms);
  void update_buttons();
  void set_percent(int percent);
  void take_operation(int32_t operation, int64_t now_ms);
  void take_counts(const _QR_JOBSTATUS& status);
  void take_rates(const _QR_JOBSTATUS& status, int64_t now_ms);
  void forget_rate_marks();
  void take_disc(int disc_mode, const _QRCD_STATUS* disc, const _QR_JOBSTATUS& status,
                 int64_t now_ms);
  job_end_report finish(const _QR_JOBSTATUS& status, int64_t now_ms,
                        const std::function<bool()>& database_restored);

  progress_memory& memory_;
  const bool close_when_done_;
  int disc_mode_;
  progress_clock clock_;
  progress_display display_;
  bool ended_ = false;

  int32_t previous_operation_ = operation_none;
  std::string operation_name_, task_, device_, file_;
  int64_t files_selected_ = 0, bytes_selected_ = 0, files_finished_ = 0, bytes_finished_ = 0;
  int64_t files_processed_ = 0, bytes_processed_ = 0, file_size_ = 0;
  int32_t scan_complete_ = -1;
  int last_disc_mode_ = 0;
  int last_percent_ = -1;
  bool waiting_shown_ = false;
  bool totals_known_ = false;
  // A count of bytes at a time: the last speed sample's, and the one the time left is
  // estimated from (taken when the totals came).
  struct byte_mark {
    int64_t time_ms = 0, bytes = 0;
  };
  std::optional<byte_mark> speed_mark_, estimate_mark_;
};

// Whether "(estimated)" stands beside the time left: only beside a time, not beside the dash
// of one not yet estimated, nor beside the blank of a job that has ended.
bool estimate_shown(const progress_display& display);

// "%d:%02d:%02d" of a span, hours not limited to a day.
std::string span_text(const progress_clock::hms& span);
// The speed shown, in MB per minute; a speed below 10 is shown as 10.
std::string speed_text(double megabytes_per_minute);

// A path as the service reports it, for people: a character that Windows names may not hold
// (\ : * ? " < > |) stands in the path as a private-use character (U+F000 plus it, as the
// file layer maps such names) and is shown as itself again.
std::string readable_path(std::string_view path);

}  // namespace qr::monitor
