#include "monitor/progress_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "desktop/app/device_settings.h"
#include "desktop/app/size_text.h"
#include "monitor/progress_texts.h"
#include "monitor/prompt_table.h"

namespace qr::monitor {
namespace {

// The speed is taken over at least this span, so that a file's bytes counted at once do not
// read as a burst.
constexpr int64_t sample_interval_ms = 2000;
// No time left is estimated from less than this span since the totals came.
constexpr int64_t estimate_after_ms = 1000;
constexpr double bytes_per_megabyte = 1048576.0;
constexpr double ms_per_minute = 60000.0;
constexpr size_t device_scheme_length = 7;  // "disk://", "tape://", ...
constexpr int most_while_running = 99;
// The least speed shown: a slow job reads as this, never as a crawl of a few kilobytes.
constexpr double least_speed_shown = 10.0;

// The service's texts, with bytes that are not UTF-8 made '?', so a window can show them.
template <size_t N>
std::string shown_text(const char (&field)[N]) {
  return bounded_text(desktop::field_text(field), N);
}

std::string size_of(int64_t bytes) { return desktop::FormatSizeText(bytes); }

std::string percent_text(int percent) { return std::to_string(percent) + "%"; }

// The caller's milliseconds as the whole seconds the clock counts.
int64_t seconds_of(int64_t ms) { return ms / 1000; }

// The percentage a job that ended shows: all of it when it did everything it took up. What it
// took up and left out (a file skipped, one it could not read) is no part of what it did: a
// job whose one file was skipped is not done to 100%. Of a selection it could not count, what
// it processed is the whole.
int percent_done(const _QR_JOBSTATUS& s) {
  const bool processed_any = s.files_processed > 0 || s.bytes_processed > 0;
  if (!processed_any) return 0;  // it found nothing to process
  if (s.files_finished >= s.files_processed && s.bytes_finished >= s.bytes_processed) return 100;
  const auto share = [](int64_t done, int64_t whole) {
    return int(std::clamp<double>(double(done) / double(whole) * 100.0, 0.0, most_while_running));
  };
  const int64_t bytes = std::max(s.bytes_selected, s.bytes_processed);
  if (bytes > 0) return share(s.bytes_finished, bytes);
  return share(s.files_finished, std::max(s.files_selected, s.files_processed));
}

std::string outcome_text(const char* format, const std::string& operation) {
  std::string text = format;
  text.replace(text.find("%s"), 2, operation);
  return text;
}

}  // namespace

std::string readable_path(std::string_view path) {
  static constexpr std::string_view shown = "\\:*?\"<>|";
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    // U+F000 + c in UTF-8: EF 80 (80 + c) for c below 0x40, EF 81 (80 + c - 0x40) above.
    if (i + 2 < path.size() && uint8_t(path[i]) == 0xEF &&
        (uint8_t(path[i + 1]) == 0x80 || uint8_t(path[i + 1]) == 0x81) &&
        (uint8_t(path[i + 2]) & 0xC0) == 0x80) {
      const char c =
          char((uint8_t(path[i + 1]) == 0x81 ? 0x40 : 0) + (uint8_t(path[i + 2]) & 0x3F));
      if (shown.find(c) != std::string_view::npos) {
        out += c;
        i += 2;
        continue;
      }
    }
    out += path[i];
  }
  return out;
}

bool estimate_shown(const progress_display& d) {
  return d.remaining_label_shown && !d.remaining.empty() && d.remaining != remaining_unknown_text;
}

std::string span_text(const progress_clock::hms& span) {
  char text[40];
  std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(span.hours),
                span.minutes, span.seconds);
  return text;
}

std::string speed_text(double megabytes_per_minute) {
  char text[40];
  std::snprintf(text, sizeof text, "%.2f MB/Min", std::max(megabytes_per_minute, least_speed_shown));
  return text;
}

progress_model::progress_model(progress_memory& memory, bool close_when_done, int disc_mode,
                               int64_t now_ms)
    : memory_(memory), close_when_done_(close_when_done), disc_mode_(disc_mode) {
  display_.caption = progress_title;
  display_.operation_label = progress_label;
  display_.close_label = hide_progress_label;
  reset_display(now_ms);
  memory_.shown_operation = operation_none;
  previous_operation_ = operation_none;
}

void progress_model::reset_display(int64_t now_ms) {
  totals_known_ = false;
  speed_mark_.reset();
  estimate_mark_.reset();
  display_.speed.clear();
  display_.remaining = remaining_unknown_text;
  last_disc_mode_ = 0;
  task_.clear();
  device_.clear();
  file_.clear();
  files_selected_ = bytes_selected_ = files_finished_ = bytes_finished_ = 0;
  files_processed_ = bytes_processed_ = file_size_ = 0;
  scan_complete_ = -1;
  // A new display shows its percentage and waiting text afresh, whatever an earlier window
  // last showed.
  last_percent_ = -1;
  waiting_shown_ = false;
  display_.disc_label = " ";
  display_.disc_percent = " ";
  display_.disc_bar = 0;
  display_.disc_shown = false;
  display_.waiting_shown = false;
  clock_.restart(seconds_of(now_ms));
  update_buttons();
}

void progress_model::update_buttons() {
  const bool live = clock_.running() || clock_.paused();
  if (memory_.pause_state == pause_paused && live) {
    display_.resume_enabled = true;
    display_.pause_enabled = false;
    display_.stop_enabled = true;
    return;
  }
  display_.resume_enabled = clock_.paused() && disc_mode_ == 0;
  display_.pause_enabled = clock_.running() && disc_mode_ == 0;
  display_.stop_enabled = live;
}

void progress_model::set_percent(int percent) {
  if (percent < 0 || percent > 100) return;
  display_.overall_bar = percent;
  display_.percent = percent_text(percent);
  display_.caption = std::to_string(percent) + "% " + task_ + " Progress";
}

void progress_model::take_operation(int32_t operation, int64_t now_ms) {
  previous_operation_ = memory_.shown_operation;
  memory_.shown_operation = operation;
  switch (operation) {
    case operation_backup:
      operation_name_ = backup_name;
      break;
    case operation_verify:
      reset_display(now_ms);
      operation_name_ = verify_name;
      break;
    case operation_restore:
      operation_name_ = restore_name;
      break;
    case operation_import:
      operation_name_ = import_name;
      display_.overall_bar_shown = false;
      display_.remaining_label_shown = false;
      display_.skipped_shown = false;
      display_.remaining.clear();
      break;
    default:
      break;
  }
  display_.operation_label = operation_name_ + ":";
  clock_.restart(seconds_of(now_ms));
}

void progress_model::take_counts(const _QR_JOBSTATUS& s) {
  if (s.scanComplete == 1) {
    const bool waiting_ended = waiting_shown_;
    if (waiting_shown_) {
      display_.waiting_shown = false;
      waiting_shown_ = false;
    }
    if (waiting_ended || s.files_selected != files_selected_ || display_.selected_files.empty()) {
      files_selected_ = s.files_selected;
      display_.selected_files = std::to_string(s.files_selected);
    }
    if (waiting_ended || s.bytes_selected != bytes_selected_ || display_.selected_bytes.empty()) {
      bytes_selected_ = s.bytes_selected;
      display_.selected_bytes = size_of(s.bytes_selected);
    }
  } else if (!waiting_shown_ && memory_.shown_operation == operation_backup) {
    display_.waiting_shown = true;
    display_.selected_files = calculating_text;
    display_.selected_bytes = calculating_text;
    waiting_shown_ = true;
  } else if (memory_.shown_operation == operation_verify ||
             memory_.shown_operation == operation_import) {
    // A verify or import takes what the set holds, which the service does not count first.
    display_.selected_files = whole_set_text;
    display_.selected_bytes = whole_set_text;
  }
  scan_complete_ = s.scanComplete;

  if (s.files_finished != files_finished_ || display_.processed_files.empty()) {
    files_finished_ = s.files_finished;
    display_.processed_files = std::to_string(s.files_finished);
  }
  if (s.bytes_finished != bytes_finished_ || display_.processed_bytes.empty()) {
    bytes_finished_ = s.bytes_finished;
    display_.processed_bytes = size_of(s.bytes_finished);
  }

  files_processed_ = s.files_processed;
  bytes_processed_ = s.bytes_processed;
  if (memory_.shown_operation != operation_import) {
    display_.skipped_files = std::to_string(s.files_processed - s.files_finished);
    display_.skipped_bytes = size_of(s.bytes_processed - s.bytes_finished);
  }
  if (s.filesize != file_size_ || display_.file_size.empty()) {
    file_size_ = s.filesize;
    display_.file_size = size_of(s.filesize);
  }
  const std::string file = readable_path(shown_text(s.filename));
  if (file != file_) display_.file = file_ = file;
}

void progress_model::take_rates(const _QR_JOBSTATUS& s, int64_t now_ms) {
  // The speed: the bytes written since the last sample, over the span measured, once bytes
  // have moved (the service counts a file's bytes as they go, not only when it is done).
  // Standing still, the window keeps the speed it showed; the next sample then spans the
  // standstill too. A window's first poll only marks where it starts: the job ran before the
  // window opened.
  if (!speed_mark_) {
    speed_mark_ = byte_mark{now_ms, s.bytes_finished};
  } else if (const int64_t span = now_ms - speed_mark_->time_ms;
             span >= sample_interval_ms && s.bytes_finished != speed_mark_->bytes) {
    const int64_t moved = std::max<int64_t>(s.bytes_finished - speed_mark_->bytes, 0);
    display_.speed = speed_text(double(moved) / bytes_per_megabyte * ms_per_minute / double(span));
    speed_mark_ = byte_mark{now_ms, s.bytes_finished};
  }

  // The time left: what is still to process at the average rate since the totals came. It is
  // taken at every poll, so that it grows while the job stands still.
  if (!totals_known_ || memory_.shown_operation == operation_import) return;
  if (!estimate_mark_) {
    estimate_mark_ = byte_mark{now_ms, s.bytes_processed};
    return;
  }
  const int64_t span = now_ms - estimate_mark_->time_ms;
  const int64_t done = s.bytes_processed - estimate_mark_->bytes;
  if (span < estimate_after_ms || done <= 0) return;
  const double left = double(std::max<int64_t>(s.bytes_selected - s.bytes_processed, 0));
  display_.remaining = span_text(split_seconds(int64_t(std::ceil(left * double(span) /
                                                                  double(done) / 1000.0))));
}

void progress_model::take_disc(int disc_mode, const _QRCD_STATUS* disc, const _QR_JOBSTATUS& s,
                               int64_t now_ms) {
  if (disc_mode > 0) {
    if (disc != nullptr) display_.status = shown_text(disc->status);
    if (disc_mode != last_disc_mode_) {
      last_disc_mode_ = disc_mode;
      clock_.restart(seconds_of(now_ms));
      display_.pause_enabled = false;
      display_.resume_enabled = false;
      display_.disc_label = disc_mode == 2 ? dvd_progress_label : cd_progress_label;
      if (disc_mode != 3) display_.disc_shown = true;
    }
    if (disc_mode != 3 && disc != nullptr) {
      const int percent = std::clamp(disc->percentComplete, 0, 100);
      display_.disc_bar = percent;
      display_.disc_percent = percent_text(percent);
    }
    return;
  }
  display_.status = shown_text(s.status);
  if (disc_mode != last_disc_mode_) {
    display_.pause_enabled = true;
    display_.resume_enabled = true;
    if (last_disc_mode_ != 3) display_.disc_shown = false;
    last_disc_mode_ = disc_mode;
  }
}

std::optional<job_end_report> progress_model::tick(const _QR_JOBSTATUS& s, int disc_mode,
                                                   const _QRCD_STATUS* disc, int64_t now_ms,
                                                   const std::function<bool()>& database_restored) {
  const int64_t now = seconds_of(now_ms);
  if (!polling()) return std::nullopt;
  disc_mode_ = disc_mode;
  const std::string task = shown_text(s.task);
  if (task != task_) {
    task_ = task;
    if (operation_name_.empty()) operation_name_ = task_;
  }
  if (s.curtask != memory_.shown_operation) take_operation(s.curtask, now_ms);
  if (previous_operation_ == operation_backup && memory_.shown_operation == operation_verify) {
    previous_operation_ = operation_verify;
    totals_known_ = false;
  } else if (memory_.shown_operation == operation_import) {
    display_.caption = task_;
  }
  take_counts(s);
  take_disc(disc_mode, disc, s, now_ms);

  const std::string device = shown_text(s.device);
  if (device != device_) {
    device_ = device;
    display_.device = device.size() > device_scheme_length
                          ? readable_path(device.substr(device_scheme_length))
                          : std::string();
  }
  display_.elapsed = span_text(clock_.elapsed_hms(now));

  if (s.bytes_selected > 0) {
    totals_known_ = true;
    const int percent = int(std::clamp<double>(
        double(s.bytes_processed) / double(s.bytes_selected) * 100.0, 0.0, most_while_running));
    if (percent != last_percent_) {
      last_percent_ = percent;
      clock_.set_percent(percent, now);
      set_percent(clock_.percent());
    }
  }
  take_rates(s, now_ms);
  if (s.jobComplete != outcome_running) return finish(s, now_ms, database_restored);
  return std::nullopt;
}

job_end_report progress_model::finish(const _QR_JOBSTATUS& s, int64_t now_ms,
                                      const std::function<bool()>& database_restored) {
  const int64_t now = seconds_of(now_ms);
  job_end_report end;
  end.outcome = s.jobComplete;
  // Every outcome ends the poll: a job's end is reported once.
  ended_ = true;
  if (end.outcome < outcome_aborted) {
    clock_.set_percent(100, now);
    set_percent(percent_done(s));
  }
  display_.elapsed = span_text(clock_.elapsed_hms(now));
  display_.remaining.clear();
  // A backup that ended before its totals came waits on them no more: its selection was
  // never counted, and says so rather than "Calculating".
  if (waiting_shown_) {
    waiting_shown_ = false;
    display_.waiting_shown = false;
    display_.selected_files = display_.selected_bytes = not_counted_text;
  }
  display_.close_label = ok_label;
  display_.stop_enabled = display_.pause_enabled = display_.resume_enabled = false;

  // The file named once the job has ended is the last one its last pass went through, not one
  // it works on: it is named as the job's log names it, after the pass's word.
  if (!display_.file.empty() && !operation_name_.empty())
    display_.file = operation_name_ + ": " + display_.file;

  if (!memory_.database_notice_shown && database_restored && database_restored()) {
    end.database_reminder = true;
    memory_.database_notice_shown = true;
  }
  if (memory_.shown_operation == operation_verify) operation_name_ = backup_and_verify_name;
  switch (end.outcome) {
    case outcome_restart_needed:
      end.system_restart_first = true;
      [[fallthrough]];
    case outcome_completed:
      end.text = outcome_text("%s operation has completed.", operation_name_);
      display_.caption = completed_caption;
      break;
    case outcome_with_errors:
      end.text = outcome_text("%s operation has completed with errors. Please see logs.",
                              operation_name_);
      display_.caption = completed_with_errors_caption;
      break;
    case outcome_aborted:
      end.text = outcome_text("%s operation aborted.", operation_name_);
      display_.caption = aborted_caption;
      break;
    default:
      break;
  }
  end.notice = end.outcome <= outcome_aborted;
  end.notice_kind =
      end.outcome == outcome_completed || end.outcome == outcome_restart_needed ? 0 : 1;
  end.close_window = close_when_done_;
  return end;
}

stop_mode progress_model::pause(int64_t now_ms) {
  memory_.pause_state = pause_paused;
  clock_.pause(seconds_of(now_ms));
  switch (memory_.shown_operation) {
    case operation_backup: display_.status = backup_paused_text; break;
    case operation_verify: display_.status = verify_paused_text; break;
    case operation_restore: display_.status = restore_paused_text; break;
    case operation_import: display_.status = import_paused_text; break;
    default: display_.status.clear(); break;
  }
  update_buttons();
  return stop_suspend;
}

void progress_model::forget_rate_marks() {
  // The time the job stood paused is no part of its rate: the marks are taken afresh at the
  // next poll, and the figures shown stay until then.
  speed_mark_.reset();
  estimate_mark_.reset();
}

stop_mode progress_model::resume(int64_t now_ms) {
  memory_.pause_state = pause_resumed;
  forget_rate_marks();
  if (clock_.paused())
    clock_.resume(seconds_of(now_ms));
  else if (clock_.stopped())
    clock_.restart(seconds_of(now_ms));
  update_buttons();
  return stop_resume;
}

bool progress_model::begin_stop(int64_t now_ms) {
  if (clock_.paused()) return false;
  memory_.pause_state = pause_paused;
  clock_.pause(seconds_of(now_ms));
  update_buttons();
  return true;
}

stop_mode progress_model::end_stop(int64_t now_ms) {
  memory_.pause_state = pause_resumed;
  forget_rate_marks();
  clock_.resume(seconds_of(now_ms));
  update_buttons();
  return stop_resume;
}

}  // namespace qr::monitor
